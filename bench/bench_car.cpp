// Driving figures of every car template in every drive mode, printed as the table of bench/README.md:
// 0–60 and 0–100 km/h at full throttle, the stop from 100 km/h, the skidpad pull, the turning circle,
// and what coasting and the hand brake do. Measured in game time on a flat ground, so the figures do
// not depend on the machine.
#include <cstdio>
#include <string>

#include "support/car_figures.h"

namespace {

struct Mode {
    const char* name;
    hand_break::Preset preset;
};
constexpr Mode kModes[] = {{"start", hand_break::kStartTuning},
                           {"white", hand_break::kWhite},
                           {"green", hand_break::kGreen},
                           {"red", hand_break::kRed}};
constexpr int kCars = 8;

std::string fig(float v, const char* fmt) {
    if (v < 0) return "—";
    char b[32];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    // `bench_car N` measures car N only.
    int only = argc > 1 ? std::atoi(argv[1]) : -1;
    std::printf("| car | mode | 0–60 km/h | 0–100 km/h | 100–0 km/h | skidpad | turning circle | "
                "coasting from 50 km/h, 5 s | hand brake from 50 km/h: slide, stop |\n");
    std::printf("| --- | --- | --- | --- | --- | --- | --- | --- | --- |\n");
    for (int car = 0; car < kCars; ++car) {
        if (only >= 0 && car != only) continue;
        for (const Mode& m : kModes) {
            test::CarFigures f = test::measure_car(car, m.preset);
            std::printf(
                "| %d | %s | %s | %s | %s | %s | %s | %s | %s, %s |\n", car, m.name,
                fig(f.zero_to_60_s, "%.1f s").c_str(), fig(f.zero_to_100_s, "%.1f s").c_str(),
                fig(f.stop_100_m, "%.1f m").c_str(), fig(f.skidpad_g, "%.2f g").c_str(),
                fig(f.turning_circle_m, "%.1f m").c_str(), fig(f.coast_loss_kmh, "−%.1f km/h").c_str(),
                fig(f.hand_brake_slip_deg, "%.0f°").c_str(), fig(f.hand_brake_stop_m, "%.1f m").c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
