// Sound-effect synthesizer: renders the readable voice lists in assets/sounds into 22050 Hz WAV files.
//
// Usage: sfx SOUNDS_DIR OUT_DIR      renders SOUNDS_DIR/sndN.txt into OUT_DIR/sndN.wav for N = 0..18
//
// A sound file holds "voice" lines of key/value pairs, mixed together, and optionally a "gain" line:
//   voice wave=square at=0 len=0.1 f=440 f2=880 vol=1 attack=0.005 curve=1.5 duty=0.5
//         vib=0.3 vibrate=6 arp=0,4,7 arprate=20 lp=0.3 hp=0.0 steps=0
// wave: square, triangle, sine, saw or noise. f to f2 is an exponential sweep over the voice;
// vib is a vibrato depth in semitones at vibrate Hz; arp cycles semitone offsets at arprate Hz;
// lp / hp are one-pole low-/high-pass strengths (0 = off); steps > 0 quantizes the pitch sweep
// into that many steps (a stair-step sweep). The envelope rises linearly for `attack` seconds and
// falls as (1 - x)^curve to silence at the end of the voice. The mix is scaled to a common loudness
// (weighted like a loudness meter), centred on zero, and its peaks are held to half of full scale
// by a limiter, so every effect is as loud as the others, none clips, and several together over
// loud music leave the game's own mix limiter little to do.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/wav_file.h"
#include "base/file_io.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Voice {
    std::string wave = "square";
    double at = 0, len = 0.1, f = 440, f2 = -1, vol = 1, attack = 0.004, curve = 1.5, duty = 0.5;
    double vib = 0, vibrate = 6, arprate = 20, lp = 0, hp = 0;
    int steps = 0;
    std::vector<double> arp;
};

uint32_t g_noise = 0x1234567u;
double noise() {
    g_noise ^= g_noise << 13;
    g_noise ^= g_noise >> 17;
    g_noise ^= g_noise << 5;
    return (g_noise & 0xFFFF) / 32767.5 - 1.0;
}

bool parse_voice(const std::string& line, Voice& v, std::string& err) {
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        if (end == pos) break;
        const std::string tok = line.substr(pos, end - pos);
        pos = end;
        const size_t eq = tok.find('=');
        if (eq == std::string::npos) {
            err = "expected key=value: " + tok;
            return false;
        }
        const std::string key = tok.substr(0, eq), val = tok.substr(eq + 1);
        char* e = nullptr;
        const double d = std::strtod(val.c_str(), &e);
        const bool num = *e == '\0' && !val.empty();
        if (key == "wave") {
            if (val != "square" && val != "triangle" && val != "sine" && val != "saw" && val != "noise") {
                err = "bad wave " + val;
                return false;
            }
            v.wave = val;
            continue;
        }
        if (key == "arp") {
            v.arp.clear();
            size_t s = 0;
            while (s <= val.size()) {
                size_t c = val.find(',', s);
                if (c == std::string::npos) c = val.size();
                v.arp.push_back(std::strtod(val.substr(s, c - s).c_str(), nullptr));
                s = c + 1;
            }
            continue;
        }
        if (!num) {
            err = "bad number in " + tok;
            return false;
        }
        if (key == "at") v.at = d;
        else if (key == "len") v.len = d;
        else if (key == "f") v.f = d;
        else if (key == "f2") v.f2 = d;
        else if (key == "vol") v.vol = d;
        else if (key == "attack") v.attack = d;
        else if (key == "curve") v.curve = d;
        else if (key == "duty") v.duty = d;
        else if (key == "vib") v.vib = d;
        else if (key == "vibrate") v.vibrate = d;
        else if (key == "arprate") v.arprate = d;
        else if (key == "lp") v.lp = d;
        else if (key == "hp") v.hp = d;
        else if (key == "steps") v.steps = int(d);
        else {
            err = "unknown key " + key;
            return false;
        }
    }
    if (v.len <= 0 || v.len > 4 || v.at < 0 || v.f <= 0) {
        err = "voice needs len in (0, 4], at >= 0, f > 0";
        return false;
    }
    return true;
}

// PolyBLEP: smooths the jump of a square or saw wave over one sample on each side, so tones
// above a few hundred hertz do not fold back into the audible band as harsh aliases.
double poly_blep(double t, double dt) {
    if (dt <= 0) return 0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0;
}

void render(const Voice& v, std::vector<double>& mix) {
    const int start = int(v.at * kRate), n = int(v.len * kRate);
    if (mix.size() < size_t(start + n)) mix.resize(size_t(start + n), 0.0);
    const double f2 = v.f2 > 0 ? v.f2 : v.f;
    double phase = 0, lp_state = 0, hp_state = 0, hp_prev = 0, held = 0, tri = -1.0;
    for (int i = 0; i < n; ++i) {
        const double x = double(i) / n, t = double(i) / kRate;
        double sweep = x;
        if (v.steps > 0) sweep = std::floor(x * v.steps) / v.steps;
        double freq = v.f * std::pow(f2 / v.f, sweep);
        if (v.vib > 0) freq *= std::pow(2.0, v.vib * std::sin(2 * kPi * v.vibrate * t) / 12.0);
        if (!v.arp.empty()) freq *= std::pow(2.0, v.arp[size_t(t * v.arprate) % v.arp.size()] / 12.0);
        const double old_phase = phase;
        phase += freq / kRate;
        phase -= std::floor(phase);
        double s = 0;
        const double dt = freq / kRate;
        if (v.wave == "square") {
            s = (phase < v.duty ? 1.0 : -1.0) + poly_blep(phase, dt) -
                poly_blep(std::fmod(phase + 1.0 - v.duty, 1.0), dt);
            s -= 2.0 * v.duty - 1.0;  // centred
        } else if (v.wave == "triangle") {
            // the integral of a band-limited square wave, leaking a little so it cannot drift
            const double sq =
                (phase < 0.5 ? 1.0 : -1.0) + poly_blep(phase, dt) - poly_blep(std::fmod(phase + 0.5, 1.0), dt);
            tri = 0.998 * tri + 4.0 * dt * sq;
            s = tri;
        } else if (v.wave == "sine") s = std::sin(2 * kPi * phase);
        else if (v.wave == "saw") s = 2 * phase - 1 - poly_blep(phase, dt);
        else {
            // noise: a new random value each period of the "frequency", so f sets its colour
            if (phase < old_phase || i == 0) held = noise();
            s = held;
        }
        if (v.lp > 0) {
            lp_state += (s - lp_state) * (1.0 - v.lp);
            s = lp_state;
        }
        if (v.hp > 0) {
            const double out = v.hp * (hp_state + s - hp_prev);
            hp_prev = s;
            hp_state = out;
            s = out;
        }
        const double env =
            t < v.attack ? t / v.attack : std::pow(1.0 - (t - v.attack) / (v.len - v.attack + 1e-9), v.curve);
        mix[size_t(start + i)] += s * env * v.vol;
    }
}

// Loudness as the ear hears it, roughly: the mean square after a high shelf (+4 dB above about
// 1.7 kHz) and a high-pass near 40 Hz, the weighting broadcast loudness meters use.
struct Biquad {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Holds every sample within +-ceiling: the gain glides down along a 1 ms ramp before a peak and
// recovers over about 40 ms, so transients are rounded off rather than clipped.
void limit_peaks(std::vector<double>& x, double ceiling) {
    const int ahead = kRate / 1000;
    const double release = 1.0 - std::exp(-1.0 / (0.040 * kRate));
    std::vector<double> need(x.size());
    for (size_t i = 0; i < x.size(); ++i) need[i] = std::fabs(x[i]) > ceiling ? ceiling / std::fabs(x[i]) : 1.0;
    double g = 1.0;
    for (size_t i = 0; i < x.size(); ++i) {
        double target = 1.0;
        for (int k = 0; k <= ahead && i + size_t(k) < x.size(); ++k)
            target = std::fmin(target, need[i + size_t(k)] + (1.0 - need[i + size_t(k)]) * k / ahead);
        g = std::fmin(target, g + (1.0 - g) * release);
        x[i] *= g;
    }
}

double weighted_loudness(const std::vector<double>& mix) {
    // RBJ cookbook filters at our sample rate.
    const double shelf_f = 1681.97, shelf_gain_db = 4.0, shelf_q = 0.7071752;
    const double hp_f = 38.1355, hp_q = 0.5003270;
    const double A = std::pow(10.0, shelf_gain_db / 40.0);
    double w = 2 * kPi * shelf_f / kRate, cw = std::cos(w), alpha = std::sin(w) / (2 * shelf_q);
    double a0 = (A + 1) - (A - 1) * cw + 2 * std::sqrt(A) * alpha;
    Biquad shelf{A * ((A + 1) + (A - 1) * cw + 2 * std::sqrt(A) * alpha) / a0, -2 * A * ((A - 1) + (A + 1) * cw) / a0,
                 A * ((A + 1) + (A - 1) * cw - 2 * std::sqrt(A) * alpha) / a0, 2 * ((A - 1) - (A + 1) * cw) / a0,
                 ((A + 1) - (A - 1) * cw - 2 * std::sqrt(A) * alpha) / a0};
    w = 2 * kPi * hp_f / kRate;
    cw = std::cos(w);
    alpha = std::sin(w) / (2 * hp_q);
    a0 = 1 + alpha;
    Biquad hp{(1 + cw) / 2 / a0, -(1 + cw) / a0, (1 + cw) / 2 / a0, -2 * cw / a0, (1 - alpha) / a0};
    double sum = 0;
    for (double x : mix) {
        const double y = hp.run(shelf.run(x));
        sum += y * y;
    }
    return std::sqrt(sum / double(mix.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: sfx SOUNDS_DIR OUT_DIR\n");
        return 2;
    }
    int errors = 0;
    for (int id = 0; id <= 18; ++id) {
        const std::string src = std::string(argv[1]) + "/snd" + std::to_string(id) + ".txt";
        std::vector<uint8_t> bytes;
        const FileResult read = read_file_bytes(src.c_str(), file_size_limit, &bytes);
        if (read.status != file_ok) {
            char why[128];
            std::printf("%s: cannot read: %s\n", src.c_str(), file_problem(read, file_size_limit, why, sizeof why));
            ++errors;
            continue;
        }
        const std::string text(bytes.begin(), bytes.end());
        std::vector<double> mix;
        double gain = 1.0;
        int line = 0;
        g_noise = 0x1234567u + uint32_t(id) * 7919u;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string s = text.substr(start, end - start);
            start = end + 1;
            ++line;
            const size_t hash = s.find('#');
            if (hash != std::string::npos) s.resize(hash);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
                s.pop_back();
            size_t p = 0;
            while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
            s = s.substr(p);
            if (s.empty()) continue;
            std::string err;
            if (s.compare(0, 6, "voice ") == 0) {
                Voice v;
                if (parse_voice(s.substr(6), v, err)) render(v, mix);
            } else if (s.compare(0, 5, "gain ") == 0) {
                gain = std::strtod(s.c_str() + 5, nullptr);
                if (gain <= 0 || gain > 4) err = "gain must be in (0, 4]";
            } else {
                err = "expected 'voice ...' or 'gain N'";
            }
            if (!err.empty()) {
                std::printf("%s:%d: %s\n", src.c_str(), line, err.c_str());
                ++errors;
            }
        }
        if (mix.empty()) {
            std::printf("%s: no voices\n", src.c_str());
            ++errors;
            continue;
        }
        // A DC blocker (about 20 Hz) keeps the mix centred on zero.
        double prev_in = 0, prev_out = 0;
        for (double& s : mix) {
            const double out = s - prev_in + 0.9943 * prev_out;
            prev_in = s;
            prev_out = out;
            s = out;
        }
        // Common loudness: scale to a weighted-loudness target, then hold the peaks.
        const double loudness = weighted_loudness(mix);
        const double scale = loudness > 0 ? 0.22 * gain / loudness : 1.0;
        for (double& s : mix) s *= scale;
        limit_peaks(mix, 0.5);
        // A 3 ms fade at both ends keeps the start and the end free of clicks.
        const int fade = kRate * 3 / 1000;
        std::vector<int16_t> pcm(mix.size());
        for (size_t i = 0; i < mix.size(); ++i) {
            double s = mix[i];
            if (i < size_t(fade)) s *= double(i) / fade;
            if (i + size_t(fade) > mix.size()) s *= double(mix.size() - i) / fade;
            pcm[i] = int16_t(std::lround(s * 32767.0));
        }
        const std::string out = std::string(argv[2]) + "/snd" + std::to_string(id) + ".wav";
        const FileResult written = wav::write_file(out.c_str(), 1, kRate, pcm.data(), uint32_t(pcm.size()));
        if (written.status != file_ok) {
            char why[128];
            std::printf("%s: cannot write: %s\n", out.c_str(), file_problem(written, 0, why, sizeof why));
            ++errors;
        }
    }
    return errors ? 1 : 0;
}
