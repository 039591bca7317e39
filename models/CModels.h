#pragma once

#include "models/C4dsModel.h"
#include "models/CModelTemplate.h"

#include <string>
#include <vector>

// The unit box that helper views draw; its GL buffers are made once the context is up.
class CModelDummyBox : public CModelTemplate {
public:
    void createBuffers();
    std::uint32_t vertexBuffer = 0, indexBuffer = 0;
};

// Dummy and bounding-box visualisation.
class CModelDummies : public CModelTemplate {
public:
    int init() override;
    void renderStateChanged() override;
    CModelDummyBox box;
};

// Face groups and boxes drawn later, sorted by distance.
class C4dsMeshGroupsSort : public CModelTemplate {};

// Glows collected for drawing in screen space.
class C4dsMeshGlowScreen : public CModelTemplate {};

// Every 4DS model requested so far, each read once and shared by index.
class CModels : public CModelTemplate {
public:
    int init() override;
    void renderStateChanged() override;

    // Loads the model at the full path once; fills the instance's model index and
    // result. Returns the result code (MODEL_OK, ...).
    int loadModel(const std::string &path, int openMode, C4dsModelInstance *instance);
    // Occluder and area volumes of scene objects.
    void buildVolume(C4dsModelInstance *instance, const std::vector<float> &vertices,
                     const std::vector<C4dsFaceIndices> &faces);
    void setVolumeBounds(C4dsModelInstance *instance, const std::vector<float> &vertices);

    std::vector<C4dsModel> models;
    CModelDummies dummies;
    C4dsMeshGroupsSort groupsSort;
    C4dsMeshGlowScreen glowScreen;
    C4dsModel prototype;
};
