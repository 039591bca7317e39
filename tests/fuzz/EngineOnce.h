/*
 * Hands out one engine per process: only the first call's gamePath is used, and a failed start
 * aborts.
 */
#pragma once

#include "app/core/CHeadlessEngine.h"

#include <QCoreApplication>

#include <cstdlib>
#include <string>

// The headless engine, started once per process on the given game folder.
inline CHeadlessEngine &engineOnce(const std::string &gamePath)
{
    // Qt keeps references to argc and argv, so both must outlive the application object.
    static int argc = 1;
    static char name[] = "quarlow-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = new QCoreApplication(argc, argv);
    static CHeadlessEngine *engine = nullptr;
    (void)application;
    if (!engine) {
        engine = new CHeadlessEngine;
        engine->log.mirrorToStderr = false;
        if (!engine->start(gamePath))
            std::abort();
    }
    return *engine;
}
