// Every component type the scene files may name is registered here, in folder order.
