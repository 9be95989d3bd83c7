// frame-watch: presses keys on an X display at fixed times and watches its frames through shared
// memory, to tell when each step's sharp picture appeared. The benchmark scripts drive it.
//
//   frame-watch settle REFS --steps N [--key K] [--quiet-ms MS] [--timeout-ms MS]
//       Waits until the screen is still for quiet-ms, keeps that frame's signature, presses K; N times,
//       then keeps the last one too: REFS holds N + 1 settled pictures, the first before any key.
//   frame-watch press - --steps N --rate HZ [--key K]
//       Only presses K N times at HZ (a walk whose cost another tool measures).
//   frame-watch step REFS --steps N --rate HZ [--key K] [--base B] [--within-ms MS]
//       [--tail-ms MS] [--timeout-ms MS] [--hold [--autorepeat] [--repeat-delay-ms D]]
//       Presses K N times at HZ while grabbing frames as fast as the server gives them. --hold: a
//       held key, timed from its last release; as press and release at HZ (xdotool keydown/keyup
//       style, exact times), or with --autorepeat one press and the X server's auto-repeats at HZ
//       after D ms (250), each step timed from its repeat as the server recorded it.
//       Step i's picture is REFS entry B + i (B defaults to 0). Prints one JSON line: for each step whether its picture
//       appeared within MS of its key (sharp: matching the settled picture; shown: the same shot,
//       perhaps softer), the median key -> sharp frame time, and after --hold the release -> sharp
//       frame time of the last step.
//
// A frame's signature is taken from the middle of the screen (where every viewer puts the picture):
// five full-resolution 64 x 64 grey crops, which a softer picture of the same shot fails to match,
// and a coarse grid of block means, which any picture of the shot matches.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xproto.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int crop = 64;
constexpr std::array<std::array<double, 2>, 5> cropCentres{{{0.5, 0.5}, {0.3, 0.3}, {0.7, 0.3}, {0.3, 0.7}, {0.7, 0.7}}};
constexpr int gridColumns = 32;
constexpr int gridRows = 18;
constexpr size_t cropBytes = crop * crop * cropCentres.size();
constexpr size_t signatureBytes = cropBytes + gridColumns * gridRows;

using Signature = std::vector<uint8_t>;

int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleepUntil(int64_t ns)
{
    timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

[[noreturn]] void die(const std::string& why)
{
    std::fprintf(stderr, "frame-watch: %s\n", why.c_str());
    std::exit(2);
}

// The middle of the screen (60 % of its width, 60 % of its height), grabbed through MIT-SHM.
class ScreenGrabber {
public:
    explicit ScreenGrabber(Display* display)
        : m_display(display)
    {
        if (!XShmQueryExtension(display))
            die("the X server has no MIT-SHM");
        const int screen = DefaultScreen(display);
        const int width = DisplayWidth(display, screen);
        const int height = DisplayHeight(display, screen);
        m_left = width / 5;
        m_top = height / 5;
        m_image = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)),
                                  ZPixmap, nullptr, &m_segment, unsigned(width * 3 / 5), unsigned(height * 3 / 5));
        if (!m_image || m_image->bits_per_pixel != 32)
            die("needs a 24- or 32-bit screen");
        m_segment.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * size_t(m_image->height), IPC_CREAT | 0600);
        if (m_segment.shmid < 0)
            die("shmget failed");
        m_segment.shmaddr = m_image->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
        m_segment.readOnly = False;
        XShmAttach(display, &m_segment);
        XSync(display, False);
        shmctl(m_segment.shmid, IPC_RMID, nullptr); // gone with the last detach, even on a crash
    }
    ~ScreenGrabber()
    {
        XShmDetach(m_display, &m_segment);
        shmdt(m_segment.shmaddr);
    }

    Signature grab()
    {
        XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, m_left, m_top, AllPlanes);
        Signature s(signatureBytes);
        const int w = m_image->width;
        const int h = m_image->height;
        const auto grey = [&](int x, int y) {
            const auto* p = reinterpret_cast<const uint8_t*>(m_image->data + size_t(y) * size_t(m_image->bytes_per_line)) + 4 * x;
            return uint8_t((p[0] + 2 * p[1] + p[2]) / 4);
        };
        size_t at = 0;
        for (const auto& centre : cropCentres) {
            const int x0 = std::clamp(int(centre[0] * w) - crop / 2, 0, w - crop);
            const int y0 = std::clamp(int(centre[1] * h) - crop / 2, 0, h - crop);
            for (int y = 0; y < crop; ++y)
                for (int x = 0; x < crop; ++x)
                    s[at++] = grey(x0 + x, y0 + y);
        }
        for (int r = 0; r < gridRows; ++r)
            for (int c = 0; c < gridColumns; ++c) {
                int sum = 0, count = 0;
                for (int y = r * h / gridRows; y < (r + 1) * h / gridRows; y += 3)
                    for (int x = c * w / gridColumns; x < (c + 1) * w / gridColumns; x += 3, ++count)
                        sum += grey(x, y);
                s[at++] = uint8_t(sum / std::max(count, 1));
            }
        return s;
    }

private:
    Display* m_display;
    XShmSegmentInfo m_segment{};
    XImage* m_image = nullptr;
    int m_left = 0;
    int m_top = 0;
};

double meanDifference(const Signature& a, const Signature& b, size_t from, size_t to)
{
    long sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return double(sum) / double(to - from);
}
double fineDifference(const Signature& a, const Signature& b) { return meanDifference(a, b, 0, cropBytes); }
double coarseDifference(const Signature& a, const Signature& b) { return meanDifference(a, b, cropBytes, signatureBytes); }

// Detail in the crops: the mean difference between neighbouring pixels, which a softer picture lacks.
double detail(const Signature& s)
{
    long sum = 0;
    for (size_t c = 0; c < cropCentres.size(); ++c)
        for (int y = 0; y + 1 < crop; ++y)
            for (int x = 0; x + 1 < crop; ++x) {
                const size_t at = c * crop * crop + size_t(y * crop + x);
                sum += std::abs(int(s[at]) - int(s[at + 1])) + std::abs(int(s[at]) - int(s[at + crop]));
            }
    return double(sum) / double(cropCentres.size() * (crop - 1) * (crop - 1));
}

// The same shot: the coarse grid matches. Sharp: the crops match too, allowing for a picture placed
// a pixel off or scaled a little differently from one start to the next (up to about 3.5; different
// shots of a sample card differ by 9 or more), and hold nearly the settled picture's detail (a thumbnail scaled up holds far less).
constexpr double coarseTolerance = 6.0;
constexpr double fineTolerance = 6.0;
constexpr double detailShare = 0.8;
bool sameShot(const Signature& frame, const Signature& ref) { return coarseDifference(frame, ref) < coarseTolerance; }
bool sharp(const Signature& frame, const Signature& ref)
{
    return sameShot(frame, ref) && fineDifference(frame, ref) < fineTolerance && detail(frame) >= detailShare * detail(ref);
}
// A new picture in a settling screen: anything past the noise of one picture drawn again.
constexpr double changeTolerance = 2.0;

// Presses through XTest.
class KeyPresser {
public:
    KeyPresser(Display* display, const std::string& keyName)
        : m_display(display)
    {
        const KeySym sym = XStringToKeysym(keyName.c_str());
        if (sym == NoSymbol)
            die("no key named " + keyName);
        m_code = XKeysymToKeycode(display, sym);
    }
    void press() { send(true); }
    void release() { send(false); }
    unsigned int code() const { return m_code; }

private:
    void send(bool down)
    {
        XTestFakeKeyEvent(m_display, m_code, down ? True : False, CurrentTime);
        XFlush(m_display);
    }
    Display* m_display;
    unsigned int m_code = 0;
};

// The presses of one key as the X server hands them to programs, its own auto-repeats included,
// each at the server's time of the event (RECORD extension, on a connection of its own).
class KeyRecorder {
public:
    KeyRecorder(Display* display, unsigned int code)
        : m_code(code)
    {
        int major = 0, minor = 0;
        if (!XRecordQueryVersion(display, &major, &minor))
            die("the X server has no RECORD extension");
        m_data = XOpenDisplay(DisplayString(display));
        if (!m_data)
            die("cannot open a second connection to the X server");
        XRecordRange* range = XRecordAllocRange();
        range->device_events.first = KeyPress;
        range->device_events.last = KeyPress;
        XRecordClientSpec clients = XRecordAllClients;
        m_control = display;
        m_context = XRecordCreateContext(display, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(display, False);
        if (!m_context || !XRecordEnableContextAsync(m_data, m_context, &KeyRecorder::intercepted,
                                                     reinterpret_cast<XPointer>(this)))
            die("cannot record the X server's key events");
    }
    ~KeyRecorder()
    {
        XRecordDisableContext(m_control, m_context);
        XSync(m_control, False);
        XRecordFreeContext(m_control, m_context);
        XCloseDisplay(m_data);
    }
    // The presses recorded so far, in server milliseconds: reads what has come without waiting.
    const std::vector<Time>& presses()
    {
        XRecordProcessReplies(m_data);
        return m_presses;
    }

private:
    static void intercepted(XPointer self, XRecordInterceptData* data)
    {
        auto* recorder = reinterpret_cast<KeyRecorder*>(self);
        if (data->category == XRecordFromServer && data->data_len * 4 >= sizeof(xEvent)) {
            const auto* event = reinterpret_cast<const xEvent*>(data->data);
            if ((event->u.u.type & 0x7f) == KeyPress && event->u.u.detail == recorder->m_code)
                recorder->m_presses.push_back(event->u.keyButtonPointer.time);
        }
        XRecordFreeData(data);
    }
    unsigned int m_code;
    Display* m_control = nullptr;
    Display* m_data = nullptr;
    XRecordContext m_context = 0;
    std::vector<Time> m_presses;
};

struct Options {
    std::string command;
    std::string refs;
    int steps = 0;
    double rate = 12;
    bool hold = false;
    std::string key = "Right";
    int base = 0;
    int withinMs = 150;
    int tailMs = 1500;
    int quietMs = 400;
    int timeoutMs = 8000;
    bool autorepeat = false;
    int repeatDelayMs = 250;
};

Options parse(int argc, char** argv)
{
    if (argc < 3)
        die("usage: frame-watch settle|step|press REFS --steps N [options]");
    Options o;
    o.command = argv[1];
    o.refs = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                die("missing value after " + a);
            return argv[++i];
        };
        if (a == "--steps") o.steps = std::stoi(value());
        else if (a == "--rate") o.rate = std::stod(value());
        else if (a == "--hold") o.hold = true;
        else if (a == "--autorepeat") o.autorepeat = true;
        else if (a == "--key") o.key = value();
        else if (a == "--base") o.base = std::stoi(value());
        else if (a == "--within-ms") o.withinMs = std::stoi(value());
        else if (a == "--tail-ms") o.tailMs = std::stoi(value());
        else if (a == "--quiet-ms") o.quietMs = std::stoi(value());
        else if (a == "--timeout-ms") o.timeoutMs = std::stoi(value());
        else if (a == "--repeat-delay-ms") o.repeatDelayMs = std::stoi(value());
        else die("unknown option " + a);
    }
    return o;
}

void writeRefs(const std::string& path, const std::vector<Signature>& refs)
{
    std::ofstream out(path, std::ios::binary);
    for (const Signature& s : refs)
        out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size()));
    if (!out)
        die("cannot write " + path);
}

std::vector<Signature> readRefs(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<Signature> refs;
    Signature s(signatureBytes);
    while (in.read(reinterpret_cast<char*>(s.data()), std::streamsize(s.size())))
        refs.push_back(s);
    if (refs.empty())
        die("no settled pictures in " + path);
    return refs;
}

// The screen once it has not changed for quietMs; nothing when it keeps changing past the timeout.
std::optional<Signature> settled(ScreenGrabber& grabber, const Options& o)
{
    const int64_t deadline = nowNs() + int64_t(o.timeoutMs) * 1000000;
    Signature last = grabber.grab();
    int64_t since = nowNs();
    while (nowNs() < deadline) {
        sleepUntil(nowNs() + 10000000);
        Signature frame = grabber.grab();
        if (frame != last) {
            last = std::move(frame);
            since = nowNs();
        } else if (nowNs() - since >= int64_t(o.quietMs) * 1000000) {
            return last;
        }
    }
    return std::nullopt;
}

int settle(Display* display, const Options& o)
{
    ScreenGrabber grabber(display);
    KeyPresser keys(display, o.key);
    std::vector<Signature> refs;
    for (int i = 0; i <= o.steps; ++i) {
        // A slow program shows nothing new for a while after the key: wait for the next picture first.
        const int64_t deadline = nowNs() + int64_t(o.timeoutMs) * 1000000;
        while (!refs.empty() && fineDifference(grabber.grab(), refs.back()) < changeTolerance) {
            if (nowNs() > deadline)
                die("the screen did not change after step " + std::to_string(i));
            sleepUntil(nowNs() + 5000000);
        }
        std::optional<Signature> still = settled(grabber, o);
        if (!still)
            die("the screen did not settle at step " + std::to_string(i));
        refs.push_back(std::move(*still));
        if (i < o.steps) {
            keys.press();
            keys.release();
        }
    }
    writeRefs(o.refs, refs);
    std::printf("{\"settled\": %zu}\n", refs.size());
    return 0;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int press(Display* display, const Options& o)
{
    KeyPresser keys(display, o.key);
    const int64_t interval = int64_t(1e9 / o.rate);
    const int64_t start = nowNs();
    for (int i = 0; i < o.steps; ++i) {
        sleepUntil(start + interval * i);
        keys.press();
        keys.release();
    }
    std::printf("{\"pressed\": %d, \"seconds\": %.2f}\n", o.steps, double(nowNs() - start) / 1e9);
    return 0;
}

int step(Display* display, const Options& o)
{
    const std::vector<Signature> refs = readRefs(o.refs);
    if (o.base + o.steps >= int(refs.size()) || o.base + 1 < 0)
        die("REFS holds " + std::to_string(refs.size()) + " pictures, too few for these steps");
    ScreenGrabber grabber(display);
    KeyPresser keys(display, o.key);
    const int64_t interval = int64_t(1e9 / o.rate);
    const int64_t within = int64_t(o.withinMs) * 1000000;
    std::vector<int64_t> pressed(size_t(o.steps), 0);
    std::vector<int64_t> firstSharp(size_t(o.steps), -1), firstShown(size_t(o.steps), -1);
    int64_t released = -1, releaseToSharp = -1;
    int frames = 0;
    int next = 0; // the next key to press
    const int64_t start = nowNs() + 50000000;
    const auto resolve = [&](int64_t at, const Signature& frame) {
        ++frames;
        if (next == 0)
            return;
        // Which of the shots around the keys pressed so far the frame shows: the nearest settled
        // picture, by the crops for a sharp one, by the coarse grid for any.
        const int last = o.base + next; // the settled picture of the last key pressed
        const int first = std::max(0, last - 12);
        int nearestFine = first, nearestCoarse = first;
        for (int r = first; r <= last; ++r) {
            if (fineDifference(frame, refs[size_t(r)]) < fineDifference(frame, refs[size_t(nearestFine)]))
                nearestFine = r;
            if (coarseDifference(frame, refs[size_t(r)]) < coarseDifference(frame, refs[size_t(nearestCoarse)]))
                nearestCoarse = r;
        }
        const auto stepOf = [&](int r) { return r - o.base - 1; }; // -1: the picture before the first key
        const int sharpStep = stepOf(nearestFine);
        if (sharpStep >= 0 && sharp(frame, refs[size_t(nearestFine)])) {
            if (firstSharp[size_t(sharpStep)] < 0)
                firstSharp[size_t(sharpStep)] = at;
            if (firstShown[size_t(sharpStep)] < 0)
                firstShown[size_t(sharpStep)] = at;
            if (released >= 0 && releaseToSharp < 0 && sharpStep == o.steps - 1)
                releaseToSharp = at - released;
        }
        const int shownStep = stepOf(nearestCoarse);
        if (shownStep >= 0 && firstShown[size_t(shownStep)] < 0 && sameShot(frame, refs[size_t(nearestCoarse)]))
            firstShown[size_t(shownStep)] = at;
    };
    // When each step's key comes: pressed at the rate, or, held, the press and then the X server's
    // own auto-repeats, set to the rate for the run (after the usual delay before the first repeat).
    const int64_t repeatDelay = int64_t(o.repeatDelayMs) * 1000000;
    const unsigned int repeatMs = unsigned(std::lround(1000.0 / o.rate));
    const int64_t repeat = int64_t(repeatMs) * 1000000;
    const bool serverRepeats = o.hold && o.autorepeat;
    std::vector<int64_t> due(size_t(o.steps));
    for (int i = 0; i < o.steps; ++i)
        due[size_t(i)] = !serverRepeats ? start + interval * i : i == 0 ? start : start + repeatDelay + repeat * (i - 1);
    // The server's repeats run late on a busy server, and later with every one: each step is timed
    // from the repeat as the server recorded it, and the key goes up as soon as the last one wanted
    // is in, so that no step goes missing and none comes too many.
    std::optional<KeyRecorder> recorder;
    unsigned int oldDelay = 0, oldRepeat = 0;
    if (serverRepeats) {
        recorder.emplace(display, keys.code());
        XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &oldDelay, &oldRepeat);
        XkbSetAutoRepeatRate(display, XkbUseCoreKbd, unsigned(o.repeatDelayMs), repeatMs);
        XSync(display, False);
    }
    const int64_t tail = int64_t(o.tailMs) * 1000000;
    const int64_t giveUpAt = due.back() + 2000000000;
    bool down = false;
    while (true) {
        const int64_t now = nowNs();
        if (serverRepeats) {
            if (!down && now >= start) {
                keys.press();
                pressed[0] = nowNs();
                down = true;
            }
            const std::vector<Time>& times = recorder->presses();
            for (; next < o.steps && size_t(next) < times.size(); ++next)
                pressed[size_t(next)] = pressed[0] + int64_t(times[size_t(next)] - times[0]) * 1000000;
            if (released < 0 && (next == o.steps || now >= giveUpAt)) {
                keys.release();
                released = nowNs();
                if (next < o.steps)
                    std::fprintf(stderr, "frame-watch: the X server repeated the key %d times, not %d\n", next - 1,
                                 o.steps - 1);
            }
        } else if (next < o.steps && now >= due[size_t(next)]) {
            keys.press();
            keys.release();
            pressed[size_t(next)] = nowNs();
            ++next;
            if (o.hold && next == o.steps)
                released = nowNs();
        }
        const Signature frame = grabber.grab();
        resolve(nowNs(), frame);
        // Done once every key is in and the last step is sharp, or the tail is over.
        const bool keysIn = o.hold ? released >= 0 : next == o.steps;
        if (keysIn && ((firstSharp.back() >= 0 && (!o.hold || releaseToSharp >= 0))
                       || nowNs() >= (o.hold ? released : due.back()) + tail))
            break;
    }
    if (serverRepeats) {
        XkbSetAutoRepeatRate(display, XkbUseCoreKbd, oldDelay, oldRepeat);
        XSync(display, False);
        if (const size_t extra = recorder->presses().size(); extra > size_t(o.steps))
            std::fprintf(stderr, "frame-watch: %zu repeats came after the last step wanted\n", extra - size_t(o.steps));
    }
    int sharpWithin = 0, shownWithin = 0;
    std::vector<double> keyToSharp;
    for (int i = 0; i < o.steps; ++i) {
        const size_t k = size_t(i);
        if (firstSharp[k] >= 0) {
            keyToSharp.push_back(double(firstSharp[k] - pressed[k]) / 1e6);
            sharpWithin += firstSharp[k] - pressed[k] <= within;
        }
        shownWithin += firstShown[k] >= 0 && firstShown[k] - pressed[k] <= within;
    }
    const auto number = [](double v) { return std::isnan(v) ? std::string("null") : std::to_string(v); };
    std::printf("{\"steps\": %d, \"sharp_within\": %d, \"shown_within\": %d, \"sharp_ever\": %zu, "
                "\"median_key_to_sharp_ms\": %s, \"release_to_sharp_ms\": %s, \"frames\": %d, \"seconds\": %.2f}\n",
                o.steps, sharpWithin, shownWithin, keyToSharp.size(), number(median(keyToSharp)).c_str(),
                number(releaseToSharp >= 0 ? double(releaseToSharp) / 1e6 : NAN).c_str(), frames,
                double(nowNs() - start) / 1e9);
    return 0;
}

}

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        die("cannot open the display");
    const int status = o.command == "settle" ? settle(display, o)
                       : o.command == "step" ? step(display, o)
                       : o.command == "press" ? press(display, o)
                                              : (die("unknown command " + o.command), 2);
    XCloseDisplay(display);
    return status;
}
