#include "crosspromo/JarLoader.h"

#include "platform/bridge/bridge.h"
#include "platform/base/log.h"
#include "platform/core/object.h"
#include "platform/core/world.h"

bool JarLoader::ScriptReady = false;
std::string JarLoader::ActivityContext;
std::string JarLoader::JavaClass;
bool JarLoader::LoggingEnabled = false;

namespace {
eng::Handle<JarLoader> g_live;
} // namespace

void JarLoader::awake() {
    if (g_live && g_live.get() != this) {
        eng::world().destroy(&object());
        return;
    }
    g_live = handle<JarLoader>();
}

void JarLoader::on_destroy() {
    // The object goes with its scene; the next call makes a new one.
    if (g_live.get() == this) ScriptReady = false;
}

std::string JarLoader::GetPackageList(const std::string& searchString) {
    if (!ScriptReady || !g_live) {
        eng::Object* o = eng::world().create_object(kObjectName);
        o->add_component<JarLoader>();
        ScriptReady = true;
    }
    if (JavaClass.empty() || ActivityContext.empty()) {
        // On the desktop the "activity" is the game itself and the lister class is registered by the
        // platform at start; the call below fails softly when it is not.
        ActivityContext = eng::world().app_identifier;
        JavaClass = std::string(eng::kPackageListerClass);
    }
    if (JavaClass.empty() || ActivityContext.empty()) return "";
    const auto answer =
        eng::call_static(JavaClass, eng::kPackageListerMethod, {ActivityContext, searchString});
    if (LoggingEnabled) eng::log_line("JarLoader: " + searchString + " -> " + answer.value_or(""));
    return answer.value_or("");
}
