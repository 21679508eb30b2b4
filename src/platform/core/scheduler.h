// Planned calls and timed routines of components. One scheduler serves both; entries added while it
// walks its lists wait for the next pass.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/core/routine.h"

namespace eng {

class Component;
class World;
struct LifeToken;

class Scheduler {
public:
    explicit Scheduler(World& world) : world_(world) {}
    ~Scheduler();

    void invoke(Component* owner, std::string name, float seconds, std::function<void()> fn);
    void cancel(const Component* owner, std::string_view name); // empty name: all of the owner's
    bool is_invoking(const Component* owner, std::string_view name) const;
    void start(Component* owner, Routine r);
    void stop_routines(const Component* owner);
    void drop_owner(const Component* owner);
    void tick();         // due planned calls, then routines
    void end_of_frame(); // routines waiting for the end of the frame
    void clear();

    std::size_t planned_count() const;
    std::size_t routine_count() const;

private:
    struct Call {
        const Component* owner;
        std::shared_ptr<LifeToken> life;
        std::string name;
        double due;
        std::uint64_t seq;
        std::function<void()> fn;
        bool dead = false;
    };
    struct Run {
        const Component* owner;
        std::shared_ptr<LifeToken> life;
        Routine::handle_type h;
        bool running = false;
        bool kill = false;
    };
    bool is_due(const RoutineState& s) const;
    void resume_routines(const std::function<bool(const RoutineState&)>& due);
    void destroy_run(Run& r);
    void compact();

    World& world_;
    std::vector<Call> calls_;
    std::vector<Run> runs_;
    std::uint64_t seq_ = 0;
    int walking_ = 0;
    // Whether a call was marked dead or a routine ended since the lists were last rid of them: most
    // frames neither happened, and compacting would only walk both lists to find nothing.
    bool calls_died_ = false, runs_ended_ = false;
};

} // namespace eng
