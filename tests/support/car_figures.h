// Driving figures of a car template on a flat test ground, measured the way a road test would: each
// manoeuvre on a fresh world, through the car's pedals and steering only. The test of the base car and
// the figures program in bench/ share these measurements.
#pragma once
#include <string>

#include "vehicle/hand_break.h"

namespace test {

struct CarFigures {
    float zero_to_60_s = -1;       // s from rest at full throttle; −1: not reached
    float zero_to_100_s = -1;      // s; −1 where the drive mode's top speed is below 100 km/h
    float stop_100_m = -1;         // m from 100 km/h to rest with the foot brake fully pressed
    float skidpad_g = 0;           // highest sideways pull held for a second while circling ever faster
    float turning_circle_m = 0;    // m, the circle of the outer front wheel at full lock
    float coast_loss_kmh = 0;      // km/h lost in 5 s rolling from 50 km/h with no pedal pressed
    float hand_brake_slip_deg = 0; // degrees the car slides sideways at most, hand brake pulled at
                                   // 50 km/h with a little steering
    float hand_brake_stop_m = -1;  // m from 50 km/h to rest on the hand brake alone
};

// `model` is the garage car whose body is switched on in the player's car template (0 … 7); `mode` the
// drive-mode tuning written before driving.
CarFigures measure_car(int model, const hand_break::Preset& mode);

} // namespace test
