// splash_watch: how long a program takes from its start to its splash being on the screen.
//
//   splash_watch X,Y,RRGGBB COMMAND [ARG]...
//
// Watches the X display from the outside, so the program under test carries nothing of the bench:
// it starts COMMAND, waits for the first top-level 400x300 window to be mapped, and then for the
// first drawing into it (XDamage) after which the window's pixel at X,Y has the colour RRGGBB (a
// point of the splash picture), that is, the picture is really there and not just an empty window.
// Prints the milliseconds from just before the start to the map and to that drawing, with the time
// the program's threads had run on a processor and had waited for one by then (from the scheduler's
// statistics), so that a figure taken on a busy machine can be told apart; then ends the program.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kSplashWidth = 400;
constexpr int kSplashHeight = 300;
constexpr double kGiveUpMs = 10000.0;

// A window may go away between an event and a query about it; such an error is no reason to stop.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

double NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

struct Probe {
    int x = 0;
    int y = 0;
    unsigned long colour = 0;
};

bool ParseProbe(const char* text, Probe& probe) {
    return std::sscanf(text, "%d,%d,%lx", &probe.x, &probe.y, &probe.colour) == 3;
}

bool IsSplashSized(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.width == kSplashWidth &&
           attributes.height == kSplashHeight;
}

bool ShowsProbeColour(Display* display, Window window, const Probe& probe) {
    XImage* image = XGetImage(display, window, probe.x, probe.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel == probe.colour;
}

// Waits for the next event, at most until `deadline`; false on time-out.
bool NextEvent(Display* display, XEvent& event, double deadline) {
    while (XPending(display) == 0) {
        double left = deadline - NowMs();
        if (left <= 0) {
            return false;
        }
        pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left) + 1);
    }
    XNextEvent(display, &event);
    return true;
}

// Run and wait times of all the threads of `pid` so far, in milliseconds.
bool SchedulerTimes(pid_t pid, double& runMs, double& waitMs) {
    runMs = waitMs = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string path = tasks + "/" + entry->d_name + "/schedstat";
        if (FILE* file = std::fopen(path.c_str(), "r")) {
            unsigned long long run = 0, wait = 0;
            if (std::fscanf(file, "%llu %llu", &run, &wait) == 2) {
                runMs += run / 1e6;
                waitMs += wait / 1e6;
            }
            std::fclose(file);
        }
    }
    closedir(dir);
    return true;
}

pid_t Start(char** command) {
    pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    return child;
}

void Stop(pid_t child) {
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    Probe probe;
    if (argc < 3 || !ParseProbe(argv[1], probe)) {
        std::fprintf(stderr, "usage: splash_watch X,Y,RRGGBB COMMAND [ARG]...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "splash_watch: no display\n");
        return 2;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "splash_watch: the display has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(&IgnoreError);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = NowMs();
    pid_t child = Start(argv + 2);
    if (child < 0) {
        std::perror("splash_watch: fork");
        return 2;
    }
    const double deadline = start + kGiveUpMs;

    Window splash = 0;
    double mapped = -1;
    double drawn = -1;
    double runMs = -1;
    double waitMs = -1;
    XEvent event;
    while (drawn < 0 && NextEvent(display, event, deadline)) {
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            // Tracked from creation on, so that no drawing between the map and this call is missed.
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify && splash == 0 && IsSplashSized(display, event.xmap.window)) {
            splash = event.xmap.window;
            mapped = NowMs() - start;
            if (ShowsProbeColour(display, splash, probe)) {
                drawn = NowMs() - start;
                SchedulerTimes(child, runMs, waitMs);
            }
        } else if (event.type == damageEvent + XDamageNotify) {
            auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
            XDamageSubtract(display, damage->damage, None, None);
            if (damage->drawable == splash && splash != 0 && ShowsProbeColour(display, splash, probe)) {
                drawn = NowMs() - start;
                SchedulerTimes(child, runMs, waitMs);
            }
        }
    }
    Stop(child);
    XCloseDisplay(display);
    if (drawn < 0) {
        std::fprintf(stderr, "splash_watch: no splash within %.0f ms (mapped: %s)\n", kGiveUpMs,
                     splash != 0 ? "yes" : "no");
        return 1;
    }
    std::printf("mapped_ms=%.2f shown_ms=%.2f run_ms=%.2f wait_ms=%.2f\n", mapped, drawn, runMs, waitMs);
    return 0;
}
