#pragma once

#include <QJsonObject>

#include <string>

class CHeadlessEngine;

struct BenchOptions {
    int frames = 100;
    int width = 1280, height = 720;
    int reopen = 0;
    bool culledOnly = false; // the walk with view culling alone
};

// Loads a mission and measures it: the load by phase, the textures, the bytes read,
// frames along a fixed camera path with and without view culling, and memory.
// The camera walks the scene model's centre line along z at eye height, looking
// ahead, from one twentieth of its length to nineteen twentieths.
QJsonObject benchMission(CHeadlessEngine &engine, const std::string &path, const BenchOptions &options);
