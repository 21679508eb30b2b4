// The game's window: an SDL2 window with an OpenGL 3.3 core context, resizable, high-DPI aware, vsync
// where the driver offers it, with a fullscreen toggle. Events are handed out as SDL-free structs.
#pragma once
#include <memory>
#include <string>

namespace eng {

struct WindowDef {
    std::string title = "Driving School";
    int width = 1280; // window points
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool hidden = false; // tests: draw off screen without showing the window
};

struct WindowImpl;

class Window {
public:
    // Null (with the reason in `error`) when no display can be opened.
    static std::unique_ptr<Window> open(const WindowDef& def, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void set_fullscreen(bool on);
    bool fullscreen() const;
    void toggle_fullscreen() { set_fullscreen(!fullscreen()); }
    // Window size in points and the drawable size in pixels (they differ on high-DPI screens).
    void size(int& w, int& h) const;
    void drawable_size(int& w, int& h) const;
    void swap();
    // The backend handles the interface layer needs (SDL_Window*, SDL_GLContext).
    void* native_window() const;
    void* native_context() const;

private:
    Window() = default;
    std::unique_ptr<WindowImpl> impl_;
};

// Text for a start without a display; names the headless mode and the virtual display wrapper.
std::string no_display_message(const std::string& reason);

} // namespace eng
