// The game's sound effects, loops and menu tune. Loops are written with wrapping tails and use
// frequencies that fit a whole number of cycles into the loop, so they repeat without a click.
#include "content.h"
#include "synth.h"

#include <cmath>

namespace gen {
namespace {

constexpr float kTau = 6.2831853f;
constexpr float kEffectPeak = 0.7f; // one-shots: loud enough over the engine
constexpr float kLoopPeak = 0.45f;  // beds that play under everything else

// Equal-tempered note frequency, A4 = 440 Hz, counting semitones from A4.
float note(int semitones_from_a4) {
    return 440.0f * std::pow(2.0f, static_cast<float>(semitones_from_a4) / 12.0f);
}
// Notes used by the tunes, as semitones from A4.
constexpr int F2 = -28, G2 = -26, A2 = -24, C3 = -21, A3 = -12, C4 = -9, D4 = -7, E4 = -5, F4 = -4, Fs4 = -3,
              G4 = -2, A4 = 0, B4 = 2, C5 = 3, D5 = 5, E5 = 7, F5 = 8, G5 = 10, A5 = 12, B5 = 14, C6 = 15,
              E6 = 19, G6 = 22, B6 = 26;

const std::vector<float> kBrass = {1, 0.75f, 0.55f, 0.4f, 0.28f, 0.18f, 0.11f, 0.06f};
const std::vector<float> kSoftSquare = {1, 0, 0.25f, 0, 0.1f, 0, 0.04f};
const std::vector<float> kBuzz = {1,     0.5f,  0.33f, 0.25f, 0.2f,  0.17f,
                                  0.14f, 0.12f, 0.11f, 0.1f,  0.09f, 0.08f};

eng::AudioClip click() {
    Sound s(0.045f);
    Random r(1);
    add_noise_burst(s,
                    {.duration = 0.006f,
                     .amp = 0.9f,
                     .centre = 3200,
                     .q = 1.5f,
                     .env = {.attack = 0.0005f, .decay = 0.002f}},
                    r);
    add_tone(s, {.duration = 0.04f,
                 .freq = 1800,
                 .freq_end = 1500,
                 .amp = 0.35f,
                 .env = {.attack = 0.001f, .decay = 0.008f}});
    normalise(s, 0.6f);
    return to_clip(s, "click");
}

eng::AudioClip praise() { // a rising chime
    Sound s(1.0f);
    const int notes[] = {C6, E6, G6};
    for (int i = 0; i < 3; ++i)
        add_bell(s, 0.09f * static_cast<float>(i), note(notes[i]), 0.5f, 0.22f, {1, 2.0f, 3.0f});
    add_bell(s, 0.27f, note(G6) * 2, 0.15f, 0.15f, {1, 2.0f});
    normalise(s, kEffectPeak);
    return to_clip(s, "praise");
}

eng::AudioClip penalty() { // a low buzz, two detuned voices beating against each other
    Sound s(0.5f);
    for (float f : {98.0f, 104.0f})
        add_tone(s, {.duration = 0.48f,
                     .freq = f,
                     .freq_end = f * 0.9f,
                     .amp = 0.4f,
                     .harmonics = kBuzz,
                     .env = {.attack = 0.01f, .release = 0.08f}});
    low_pass(s, 1800);
    soft_saturate(s, 1.5f);
    normalise(s, 0.6f);
    return to_clip(s, "penalty");
}

eng::AudioClip light_tick() { // the relay of the high-beam flash
    Sound s(0.07f);
    Random r(2);
    add_noise_burst(
        s,
        {.duration = 0.008f, .amp = 1, .centre = 2600, .q = 3, .env = {.attack = 0.0005f, .decay = 0.003f}},
        r);
    add_noise_burst(s,
                    {.start = 0.028f,
                     .duration = 0.008f,
                     .amp = 0.7f,
                     .centre = 1600,
                     .q = 3,
                     .env = {.attack = 0.0005f, .decay = 0.003f}},
                    r);
    normalise(s, 0.55f);
    return to_clip(s, "light_tick");
}

eng::AudioClip win() { // fanfare: a rising arpeggio landing on a held chord
    Sound s(2.0f);
    const int lead[] = {G4, C5, E5};
    for (int i = 0; i < 3; ++i)
        add_tone(s, {.start = 0.14f * static_cast<float>(i),
                     .duration = 0.14f,
                     .freq = note(lead[i]),
                     .amp = 0.45f,
                     .harmonics = kBrass,
                     .env = {.attack = 0.012f, .release = 0.03f}});
    add_tone(s, {.start = 0.42f,
                 .duration = 1.5f,
                 .freq = note(G5),
                 .amp = 0.5f,
                 .harmonics = kBrass,
                 .vibrato_hz = 5.5f,
                 .vibrato_depth = 0.006f,
                 .env = {.attack = 0.02f, .decay = 1.6f, .release = 0.3f}});
    for (int n : {C4, E4, G4, C5})
        add_tone(s, {.start = 0.42f,
                     .duration = 1.5f,
                     .freq = note(n),
                     .amp = 0.18f,
                     .harmonics = kBrass,
                     .env = {.attack = 0.04f, .decay = 1.4f, .release = 0.3f}});
    low_pass(s, 5000);
    normalise(s, 0.75f);
    return to_clip(s, "win");
}

eng::AudioClip lose() { // falling tones, the last one sagging
    Sound s(1.7f);
    const int steps[] = {G4, Fs4, F4};
    for (int i = 0; i < 3; ++i)
        add_tone(s, {.start = 0.32f * static_cast<float>(i),
                     .duration = 0.3f,
                     .freq = note(steps[i]),
                     .amp = 0.5f,
                     .harmonics = kBrass,
                     .env = {.attack = 0.02f, .release = 0.06f}});
    add_tone(s, {.start = 0.96f,
                 .duration = 0.72f,
                 .freq = note(E4),
                 .freq_end = note(E4) * 0.85f,
                 .amp = 0.5f,
                 .harmonics = kBrass,
                 .vibrato_hz = 6,
                 .vibrato_depth = 0.02f,
                 .env = {.attack = 0.02f, .release = 0.25f}});
    low_pass(s, 2200);
    normalise(s, kEffectPeak);
    return to_clip(s, "lose");
}

eng::AudioClip horn() {
    // Loops, because the cockpit keeps it running silently and raises its volume while pressed.
    // Both pitches are whole multiples of 2 Hz, so they fit the 0.5 s loop exactly.
    Sound s(0.5f, true);
    for (float f : {420.0f, 500.0f})
        add_tone(s, {.duration = 0.5f,
                     .freq = f,
                     .amp = 0.4f,
                     .harmonics = {1, 0.3f, 0.5f, 0.15f, 0.3f, 0.1f, 0.15f},
                     .env = {.attack = 0, .release = 0}});
    soft_saturate(s, 2.2f);
    low_pass(s, 3500);
    normalise(s, 0.6f);
    return to_clip(s, "horn");
}

eng::AudioClip seat_belt() { // the tongue going in (click) and the latch catching (clack)
    Sound s(0.35f);
    Random r(3);
    add_noise_burst(
        s,
        {.duration = 0.01f, .amp = 0.8f, .centre = 4200, .q = 2, .env = {.attack = 0.0005f, .decay = 0.003f}},
        r);
    add_bell(s, 0, 3200, 0.2f, 0.015f, {1, 1.5f});
    add_noise_burst(s,
                    {.start = 0.12f,
                     .duration = 0.02f,
                     .amp = 1,
                     .centre = 1300,
                     .q = 1.5f,
                     .env = {.attack = 0.0005f, .decay = 0.006f}},
                    r);
    add_tone(s, {.start = 0.12f,
                 .duration = 0.08f,
                 .freq = 190,
                 .freq_end = 150,
                 .amp = 0.35f,
                 .env = {.attack = 0.001f, .decay = 0.025f}});
    normalise(s, kEffectPeak);
    return to_clip(s, "seat_belt");
}

eng::AudioClip hand_brake() { // a ratchet while the lever comes up
    Sound s(0.45f);
    Random r(4);
    constexpr int kTeeth = 9;
    for (int i = 0; i < kTeeth; ++i) {
        const float t = 0.04f * static_cast<float>(i);
        const float pitch = 2200 + 90 * static_cast<float>(i);
        add_noise_burst(s,
                        {.start = t,
                         .duration = 0.006f,
                         .amp = 0.9f,
                         .centre = pitch,
                         .q = 4,
                         .env = {.attack = 0.0003f, .decay = 0.002f}},
                        r);
        add_bell(s, t, 620, 0.12f, 0.01f, {1});
    }
    normalise(s, 0.6f);
    return to_clip(s, "hand_brake");
}

eng::AudioClip hand_brake_release() { // the pawl lets go and the lever drops with a thud
    Sound s(0.35f);
    Random r(5);
    add_noise_burst(s,
                    {.duration = 0.015f,
                     .amp = 0.8f,
                     .centre = 1500,
                     .q = 2,
                     .env = {.attack = 0.0005f, .decay = 0.004f}},
                    r);
    add_noise_burst(s,
                    {.start = 0.01f,
                     .duration = 0.12f,
                     .amp = 0.25f,
                     .centre = 700,
                     .q = 0.8f,
                     .env = {.attack = 0.02f, .release = 0.05f}},
                    r);
    add_tone(s, {.start = 0.12f,
                 .duration = 0.2f,
                 .freq = 130,
                 .freq_end = 90,
                 .amp = 0.6f,
                 .harmonics = {1, 0.4f},
                 .env = {.attack = 0.002f, .decay = 0.05f}});
    normalise(s, kEffectPeak);
    return to_clip(s, "hand_brake_release");
}

eng::AudioClip checkpoint() {
    Sound s(0.9f);
    add_bell(s, 0, note(E6), 0.5f, 0.18f, {1, 2.0f, 3.0f});
    add_bell(s, 0.08f, note(B6), 0.5f, 0.25f, {1, 2.0f, 3.0f});
    normalise(s, kEffectPeak);
    return to_clip(s, "checkpoint");
}

eng::AudioClip countdown_beep(const char* name, float freq, float held) {
    Sound s(held + 0.1f);
    add_tone(s, {.duration = held,
                 .freq = freq,
                 .amp = 0.5f,
                 .harmonics = kSoftSquare,
                 .env = {.attack = 0.004f, .release = 0.05f}});
    add_tone(
        s,
        {.duration = held, .freq = freq * 0.5f, .amp = 0.15f, .env = {.attack = 0.004f, .release = 0.05f}});
    normalise(s, 0.55f); // a square-ish tone sounds louder than its peak says
    return to_clip(s, name);
}

eng::AudioClip parking_beep() {
    // One beep and its pause, looped by the scene; the sensor only changes the volume.
    // 2000 Hz fills 0.09 s with whole cycles and the beep starts and ends at silence.
    Sound s(0.36f, true);
    add_tone(s, {.duration = 0.09f,
                 .freq = 2000,
                 .amp = 0.5f,
                 .harmonics = {1, 0, 0.15f},
                 .env = {.attack = 0.005f, .release = 0.01f}});
    normalise(s, 0.6f);
    return to_clip(s, "parking_beep");
}

eng::AudioClip engine_hum() {
    // Idle at 40 Hz firing rate; the front end raises the playback rate with rpm. Every partial is a
    // whole number of hertz, so the 1 s loop is seamless, and the rumble noise is filtered round the loop.
    Sound s(1.0f, true);
    add_tone(s, {.duration = 1.0f,
                 .freq = 40,
                 .amp = 0.5f,
                 .harmonics = {0.6f, 1, 0.7f, 0.5f, 0.3f, 0.25f, 0.15f, 0.1f},
                 .env = {.attack = 0, .release = 0}});
    Sound rumble(1.0f, true);
    Random r(6);
    for (float& x : rumble.samples)
        x = r.signed_unit();
    low_pass(rumble, 300);
    low_pass(rumble, 300); // twice: a steeper slope keeps the rumble from hissing
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
        const float t = static_cast<float>(i) / kSoundRate;
        const float pulse = 0.5f + 0.5f * std::sin(kTau * 40 * t); // combustion strokes
        s.samples[i] += rumble.samples[i] * 1.2f * pulse;
    }
    soft_saturate(s, 1.4f);
    low_pass(s, 900);
    low_pass(s, 1200);
    normalise(s, 0.55f);
    return to_clip(s, "engine_hum");
}

eng::AudioClip rain() {
    Sound s(3.0f, true);
    Random r(7);
    for (float& x : s.samples)
        x = r.signed_unit();
    low_pass(s, 3000);
    high_pass(s, 350);
    for (std::size_t i = 0; i < s.samples.size(); ++i) { // slow swell, one cycle per loop
        const float t = static_cast<float>(i) / kSoundRate;
        s.samples[i] *= 0.8f + 0.2f * std::sin(kTau * t / 3.0f);
    }
    constexpr int kDrops = 140;
    for (int i = 0; i < kDrops; ++i)
        add_noise_burst(s,
                        {.start = r.range(0, 3),
                         .duration = 0.004f,
                         .amp = r.range(0.4f, 1.2f),
                         .centre = r.range(1800, 6000),
                         .q = 5,
                         .env = {.attack = 0.0003f, .decay = 0.0015f}},
                        r);
    normalise(s, kLoopPeak);
    return to_clip(s, "rain");
}

eng::AudioClip coin_tick() { // tiny: the win panel restarts it every hundredth of a second
    Sound s(0.035f);
    add_bell(s, 0, note(E6) * 2, 0.5f, 0.008f, {1, 1.5f});
    normalise(s, 0.45f);
    return to_clip(s, "coin_tick");
}

eng::AudioClip music_menu() {
    // Four bars at 120 bpm over C, Am, F, G; every voice wraps round, so the tune loops cleanly.
    constexpr float kBeat = 0.5f; // s
    constexpr int kBars = 4, kBeatsPerBar = 4;
    Sound s(kBeat * kBars * kBeatsPerBar, true);
    Random r(8);
    const int roots[kBars] = {C3, A2, F2, G2};
    const int chords[kBars][4] = {{C4, E4, G4, C5}, {A3, C4, E4, A4}, {F4, A4, C5, F5}, {D4, G4, B4, D5}};
    for (int bar = 0; bar < kBars; ++bar) {
        const float t0 = static_cast<float>(bar * kBeatsPerBar) * kBeat;
        for (int b = 0; b < kBeatsPerBar; b += 2) // bass on beats one and three
            add_tone(s, {.start = t0 + static_cast<float>(b) * kBeat,
                         .duration = kBeat * 1.8f,
                         .freq = note(roots[bar]),
                         .amp = 0.35f,
                         .harmonics = {1, 0.5f, 0.25f, 0.1f},
                         .env = {.attack = 0.005f, .decay = 0.35f, .release = 0.05f}});
        for (int e = 0; e < kBeatsPerBar * 2; ++e) { // marimba eighths climbing the chord
            const int n = chords[bar][(e % 4)] + (e >= 4 ? 12 : 0);
            add_bell(s, t0 + static_cast<float>(e) * kBeat * 0.5f, note(n), 0.16f, 0.16f, {1, 3.9f, 9.2f});
        }
        for (int b = 0; b < kBeatsPerBar; ++b) { // soft kick on the beat, hat between
            const float t = t0 + static_cast<float>(b) * kBeat;
            add_tone(s, {.start = t,
                         .duration = 0.15f,
                         .freq = 110,
                         .freq_end = 45,
                         .amp = 0.45f,
                         .env = {.attack = 0.002f, .decay = 0.06f}});
            add_noise_burst(s,
                            {.start = t + kBeat * 0.5f,
                             .duration = 0.03f,
                             .amp = 0.12f,
                             .centre = 7000,
                             .q = 1,
                             .env = {.attack = 0.001f, .decay = 0.01f}},
                            r);
        }
    }
    struct Note {
        int pitch;
        float beats;
    };
    const Note melody[] = {{E5, 1}, {G5, 1}, {C6, 2}, {B5, 1}, {A5, 1}, {E5, 2}, {F5, 1},
                           {A5, 1}, {C6, 1}, {A5, 1}, {G5, 1}, {F5, 1}, {D5, 2}};
    float t = 0;
    for (const Note& n : melody) {
        add_tone(s, {.start = t,
                     .duration = n.beats * kBeat * 0.95f,
                     .freq = note(n.pitch),
                     .amp = 0.22f,
                     .harmonics = {1, 0.2f, 0.08f},
                     .vibrato_hz = 5,
                     .vibrato_depth = 0.004f,
                     .env = {.attack = 0.03f, .decay = 0.9f, .release = 0.08f}});
        t += n.beats * kBeat;
    }
    normalise(s, 0.5f);
    return to_clip(s, "music_menu");
}

eng::AudioClip gameplay_ambience() {
    // Outdoors: far traffic, a little wind, the odd bird.
    Sound s(5.0f, true);
    Random r(9);
    Sound traffic(5.0f, true);
    for (float& x : traffic.samples)
        x = r.signed_unit();
    low_pass(traffic, 120);
    low_pass(traffic, 160);
    Sound wind(5.0f, true);
    for (float& x : wind.samples)
        x = r.signed_unit();
    low_pass(wind, 700);
    high_pass(wind, 250);
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
        const float t = static_cast<float>(i) / kSoundRate;
        const float gust = 0.5f + 0.5f * std::sin(kTau * t / 5.0f) * std::sin(kTau * t * 2 / 5.0f);
        s.samples[i] = traffic.samples[i] * 6 + wind.samples[i] * 0.6f * gust;
    }
    const float chirps[] = {0.7f, 0.85f, 2.9f, 3.02f, 3.14f, 4.4f};
    for (float c : chirps)
        add_tone(s, {.start = c,
                     .duration = 0.07f,
                     .freq = 3600,
                     .freq_end = 4600,
                     .amp = 0.06f,
                     .harmonics = {1, 0.1f},
                     .env = {.attack = 0.01f, .release = 0.03f}});
    normalise(s, 0.35f);
    return to_clip(s, "gameplay_ambience");
}

} // namespace

std::vector<SoundMaker> sounds() {
    return {
        {"click", click},
        {"praise", praise},
        {"penalty", penalty},
        {"light_tick", light_tick},
        {"win", win},
        {"lose", lose},
        {"horn", horn},
        {"seat_belt", seat_belt},
        {"hand_brake", hand_brake},
        {"hand_brake_release", hand_brake_release},
        {"checkpoint", checkpoint},
        {"countdown_three", [] { return countdown_beep("countdown_three", 880, 0.22f); }},
        {"countdown_two", [] { return countdown_beep("countdown_two", 880, 0.22f); }},
        {"countdown_one", [] { return countdown_beep("countdown_one", 880, 0.22f); }},
        {"countdown_go", [] { return countdown_beep("countdown_go", 1760, 0.6f); }},
        {"parking_beep", parking_beep},
        {"engine_hum", engine_hum},
        {"rain", rain},
        {"coin_tick", coin_tick},
        {"music_menu", music_menu},
        {"gameplay_ambience", gameplay_ambience},
    };
}

} // namespace gen
