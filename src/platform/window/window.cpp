/*
 * Opens an SDL window with its OpenGL context and owns both until the Window is destroyed.
 * Window::open starts SDL's video and event subsystems, refuses a driver the player could not see,
 * sets the context attributes, then creates the window and after it the context. A failure on the
 * way fills `error` and returns null. The remaining methods hand straight over to SDL through
 * WindowImpl, which keeps SDL types out of the header.
 */
#include "platform/window/window.h"

#include <cstdlib>

#include <SDL.h>

namespace eng {

struct WindowImpl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool fullscreen = false;
};

std::string no_display_message(const std::string& reason) {
    return "drivingschool: cannot open a window (" + reason +
           "). Run with --headless for a run without a window, or under a virtual display: "
           "xvfb-run -a -s \"-screen 0 1280x720x24\" drivingschool ...";
}

std::unique_ptr<Window> Window::open(const WindowDef& def, std::string& error) {
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // Without a display SDL falls back to drawing off screen, where the player would see nothing; only a
    // run that asked for such a driver by name gets one.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
        !std::getenv("SDL_VIDEODRIVER")) {
        error = "no display found (video driver '" + driver + "')";
        // The subsystems did start here and no Window exists yet whose destructor would stop them,
        // so they are stopped by hand.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= def.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    // Desktop fullscreen takes the desktop's current resolution and does not switch the display
    // mode.
    if (def.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    std::unique_ptr<Window> w(new Window());
    w->impl_ = std::make_unique<WindowImpl>();
    w->impl_->window = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        def.width, def.height, flags);
    if (!w->impl_->window) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    w->impl_->context = SDL_GL_CreateContext(w->impl_->window);
    if (!w->impl_->context) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(w->impl_->window);
        // `w` is still destroyed on this return; a null pointer keeps its destructor from
        // destroying the window a second time.
        w->impl_->window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    // The swap interval below applies to the current context, so this comes first.
    SDL_GL_MakeCurrent(w->impl_->window, w->impl_->context);
    // Adaptive vsync first (a late frame tears rather than halving the rate), then plain vsync.
    if (def.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    // Set explicitly, because the driver's default interval may be on.
    if (!def.vsync) SDL_GL_SetSwapInterval(0);
    w->impl_->fullscreen = def.fullscreen;
    return w;
}

Window::~Window() {
    if (!impl_) return;
    // The context goes before the window it draws to.
    if (impl_->context) SDL_GL_DeleteContext(impl_->context);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::set_fullscreen(bool on) {
    // The flag changes only when SDL accepts the switch, so toggle_fullscreen, which flips it,
    // starts from the mode really in force.
    if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        impl_->fullscreen = on;
}
bool Window::fullscreen() const {
    return impl_->fullscreen;
}
void Window::size(int& w, int& h) const {
    SDL_GetWindowSize(impl_->window, &w, &h);
}
void Window::drawable_size(int& w, int& h) const {
    // On a screen scaled by 2, a window of 1280 by 720 points can have 2560 by 1440 pixels here.
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
}
void Window::swap() {
    SDL_GL_SwapWindow(impl_->window);
}
void* Window::native_window() const {
    return impl_->window;
}
void* Window::native_context() const {
    return impl_->context;
}

} // namespace eng
