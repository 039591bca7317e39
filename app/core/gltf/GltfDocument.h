#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <vector>

// The glTF document an export builds: the lists every part of it appends to, the one
// binary buffer their data goes into, and the nodes' children until they are written.
struct CGltfDocument {
    QJsonArray nodes, meshes, accessors, bufferViews, materials, textures, images, lights;
    QJsonArray animations, skins;
    std::vector<QJsonArray> children; // by node, put in at write time
    QJsonArray sceneRoots;
    QJsonObject sceneExtras;
    std::vector<std::uint8_t> bin;

    // A node (its matrix left out when it is the identity); its number.
    int addNode(const QJsonObject &node);
    // Hangs a node under another, or among the scene's roots (parent -1).
    void addChild(int parent, int child);
    // The bytes at the buffer's end (4-byte aligned) as a buffer view; its number.
    int addView(const void *data, std::size_t bytes, int target);
    // The bytes as a buffer view and an accessor of `count` elements over it, with its
    // bounds when given; its number.
    int addAccessor(const void *data, std::size_t bytes, int count, int componentType, const char *type,
                    int target, const QJsonArray &min = {}, const QJsonArray &max = {});
};
