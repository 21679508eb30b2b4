// The bridge to the phone's package lister: asks the platform's lister class for the installed
// packages of the publisher whose names begin with a prefix. Created on first use as the scene object
// "JarLoaderObj"; one at a time.
#pragma once
#include <string>

#include "platform/core/component.h"
#include "platform/core/describe.h"

class JarLoader : public eng::Component {
public:
    static constexpr const char* kObjectName = "JarLoaderObj";

    static bool ScriptReady;            // a JarLoader object exists
    static std::string ActivityContext; // the current activity the lister is handed
    static std::string JavaClass;       // the package-lister class
    static bool LoggingEnabled;         // nothing sets it

    // The installed package names that begin with searchString, each followed by ","; empty when the
    // lister cannot be reached.
    static std::string GetPackageList(const std::string& searchString);

    void awake() override;
    void on_destroy() override;
    static void describe(eng::Describe<JarLoader>&) {}
};
