/*
 * Keeps the loaded models and animations and draws instances that refer to them. A model sits in a
 * slot of `models`, and its textures and GL buffers in the slot of the same number in `resources`;
 * releasing a model leaves the other slots in place, so the numbers held by instances still fit.
 * Files can be read ahead on workers, but the results are logged, stored and uploaded by the
 * thread that takes them. Animations are cached by path, bound to models by track name and posed
 * per instance. init wires the helpers together and has to run before loading or drawing.
 */
#include "models/CModels.h"

#include "render/CSystems.h"

#include "render/CRenderer.h"

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"
#include "engine/CProgress.h"
#include "engine/Platform.h"
#include "engine/TextHelpers.h"
#include "models/ArrayBinding.h"
#include "render/CGlExtensions.h"
#include "render/CMaps.h"
#include "render/CShaders.h"

#include <chrono>

int CModels::init()
{
    if (log)
        log->print("Initializing Models System...");
    // Returning true lets the rest be unpacked. With fewer than six bytes of header the version
    // can't be told, so the file is let through. The version is read low byte first: bytes 0x34,
    // 0x12 at 4 and 5 give 0x1234. Setting bit 0x20 makes the letters of the ending lower case.
    if (filesystem)
        // An archived model of another version is refused on its header alone, before
        // the rest of it (which a damaged archive may make huge) is unpacked.
        filesystem->needsRest = [](const std::string &path, const unsigned char *head, std::size_t count) {
            const std::size_t n = path.size();
            const bool model = n > 4 && path[n - 4] == '.' && (path[n - 3] | 0x20) == '4' &&
                               (path[n - 2] | 0x20) == 'd' && (path[n - 1] | 0x20) == 's';
            return !model || count < 6 || static_cast<std::uint16_t>(head[4] | head[5] << 8) == MODEL_VERSION;
        };
    // The helpers point at one another, which works in any order as they are members of this
    // object and their addresses are fixed. setSystems also runs the init of the helper it is
    // called on.
    const CSystems given = systems();
    groupsSort.setSystems(given, &dummies);
    dummies.setSystems(given, nullptr, &groupsSort);
    glowScreen.setSystems(given);
    drawSystems.setSystems(given, &dummies, &groupsSort, &glowScreen);
    // The list itself is pointed at, not its elements, so it may grow later.
    groupsSort.models = &models;
    if (log)
        log->print("_aDone.");
    return 0;
}

// The helpers hold their own copy of the pointer, so a new render state has to be passed to the
// four of them or some would go on drawing with the old one.
void CModels::renderStateChanged()
{
    dummies.setRenderState(renderState);
    groupsSort.setRenderState(renderState);
    glowScreen.setRenderState(renderState);
    drawSystems.setRenderState(renderState);
}

// Three ways in: the cache, a read already under way on a worker, or a read here and now. A
// failure is cached as null, so a bad file is neither read nor reported twice. The cache is keyed
// by path alone, so openMode matters only for the first load.
const C5dsAnimation *CModels::loadAnimation(const std::string &path, int openMode)
{
    const auto known = animations.find(path);
    if (known != animations.end())
        return known->second.get();
    const auto reading = animationsAhead.find(path);
    if (reading != animationsAhead.end()) {
        // Moved out first, since erasing the entry destroys it. adoptAnimation then waits for the
        // worker if it is not done yet.
        CReadAhead<CReadAnimation> ahead = std::move(reading->second);
        animationsAhead.erase(reading); // its place in aheadOrder is passed over
        return adoptAnimation(path, ahead);
    }
    std::unique_ptr<C5dsAnimation> animation;
    auto print = [this](const std::string &line) {
        if (log)
            log->print(line);
    };
    if (filesystem) {
        CFilesystem::CFileAhead file = filesystem->openAhead(path, openMode);
        for (const std::string &line : file.messages)
            print(line);
        if (!file.bytes) {
            print("ERROR: Unable to load animation: \"" + printableName(fileNameOf(path)) + "\"!");
        } else {
            animation = std::make_unique<C5dsAnimation>();
            std::vector<std::string> messages;
            const bool read =
                animation->read(file.bytes->data(), file.bytes->size(), fileNameOf(path), messages);
            for (const std::string &line : messages)
                print(line);
            // A file that fails to parse is dropped whole, and null is what gets cached below.
            if (!read)
                animation.reset();
        }
    }
    return (animations[path] = std::move(animation)).get();
}

// Only queues the paths; takeReadAnimations opens them and has to be called again until it returns
// 0. Without workers nothing is queued, and loadAnimation reads the file when it is asked for.
void CModels::prefetchAnimations(const std::vector<std::string> &paths, int openMode)
{
    if (!workers || !filesystem)
        return;
    // The insert both tests and marks the path, so one that is given twice or is still under way
    // is queued once.
    for (const std::string &path : paths)
        if (!animations.count(path) && animationsQueued.insert(path).second)
            animationsWaiting.emplace_back(path, openMode);
    takeReadAnimations();
}

// Does not wait: takes over what is finished, starts new reads in the places that became free, and
// returns how many are still being read or waiting.
std::size_t CModels::takeReadAnimations()
{
    // Taken in the order asked for, so that what the files say is logged in that order.
    while (!aheadOrder.empty()) {
        const auto ahead = animationsAhead.find(aheadOrder.front());
        if (ahead != animationsAhead.end()) {
            // A read that is not ready stops the loop even if later ones are done, as their
            // messages would come out of order. A file that did not open has no result to wait for
            // and is taken at once to report it.
            if (ahead->second.opened &&
                ahead->second.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                break;
            CReadAhead<CReadAnimation> taken = std::move(ahead->second);
            animationsAhead.erase(ahead);
            adoptAnimation(aheadOrder.front(), taken);
        }
        // Erased and popped last, since the path used above is a reference into the queue. An
        // entry that loadAnimation took in the meantime arrives here too, and just has its marks
        // cleared.
        animationsQueued.erase(aheadOrder.front());
        aheadOrder.pop_front();
    }
    // A few files open at a time: a folder of thousands is not held in memory at once.
    while (animationsAhead.size() < ANIMATIONS_OPEN_AT_ONCE && !animationsWaiting.empty()) {
        // A copy, as pop_front destroys the element.
        const auto [path, openMode] = animationsWaiting.front();
        animationsWaiting.pop_front();
        // loadAnimation may have read the file while it waited here; reading it again would
        // replace an animation that instances point at.
        if (animations.count(path)) {
            animationsQueued.erase(path);
            continue;
        }
        // The job runs on a worker, so it captures the file name by value and touches nothing of
        // the models system. Messages are carried in the result and logged by adoptAnimation.
        animationsAhead[path] = CReadAhead<CReadAnimation>::start(
            *filesystem, *workers, path, openMode,
            [name = fileNameOf(path)](const unsigned char *bytes, std::size_t size, const std::string &) {
                CReadAnimation out;
                out.animation = std::make_unique<C5dsAnimation>();
                if (!out.animation->read(bytes, size, name, out.messages))
                    out.animation.reset();
                return out;
            });
        aheadOrder.push_back(path);
    }
    return animationsAhead.size() + animationsWaiting.size();
}

// Loads what is not cached yet, waiting for it, and leaves out files that can't be read. The files
// that drive most frames come first, ties go by file name without the folder, and equal names keep
// the order they were given in.
std::vector<CModels::CFitting> CModels::rankAnimations(const C4dsModel &model,
                                                       const std::vector<std::string> &paths, int openMode)
{
    std::vector<CFitting> out;
    for (const std::string &path : paths) {
        const C5dsAnimation *animation = loadAnimation(path, openMode);
        if (animation)
            out.push_back({path, bindingOf(path, *animation, model).matched, animation->tracks.size()});
    }
    std::stable_sort(out.begin(), out.end(), [](const CFitting &a, const CFitting &b) {
        const std::string an = fileNameOf(a.path), bn = fileNameOf(b.path);
        return a.matched != b.matched ? a.matched > b.matched : an < bn;
    });
    return out;
}

// The other way round from rankAnimations: one animation against many models. Nothing is read
// here; the result does the work in its step method. It holds plain pointers to the filesystem and
// the workers, so both must outlive it.
CAnimationFit CModels::fitAnimation(const C5dsAnimation &animation, const std::vector<std::string> &paths,
                                    int openMode)
{
    CAnimationFit fit;
    if (!filesystem)
        return fit;
    fit.paths = paths;
    CFilesystem *files = filesystem;
    CWorkers *jobs = workers;
    // The jobs hold the track names of their own (binding needs nothing else), so none
    // reaches into the animation that the models system owns.
    auto names = std::make_shared<C5dsAnimation>();
    for (const C5dsTrack &track : animation.tracks) {
        names->tracks.emplace_back();
        names->tracks.back().name = track.name;
    }
    fit.start = [names, files, jobs, openMode](const std::string &path) {
        // Each job reads into a model of its own, which is gone when the count is returned, so the
        // list of loaded models is not touched. The shared names are only read.
        auto count = [names, path](const unsigned char *bytes, std::size_t size, const std::string &) {
            C4dsModel model;
            model.path = path;
            std::vector<std::string> messages;
            std::uint64_t consumed = 0;
            model.read(bytes, size, path, messages, consumed);
            return bindAnimation(*names, model).matched;
        };
        if (jobs)
            return CReadAhead<std::size_t>::start(*files, *jobs, path, openMode, count);
        // No workers: read here, as the result of a job already done.
        CReadAhead<std::size_t> here;
        CFilesystem::CFileAhead file = files->openAhead(path, openMode);
        // The future keeps the value after the promise is gone. If the file did not open no value
        // is set and get() would throw, so the result may be asked for only where `opened` is
        // true, as step does.
        std::promise<std::size_t> result;
        here.opened = file.bytes != nullptr;
        if (here.opened)
            result.set_value(count(file.bytes->data(), file.bytes->size(), file.openedAs));
        here.result = result.get_future();
        return here;
    };
    return fit;
}

// To be called until it returns true. A call collects the finished counts and then starts further
// files, so at most OPEN_AT_ONCE are under way. `matched` runs parallel to `paths`, and a file
// that did not open counts as 0.
bool CAnimationFit::step()
{
    matched.resize(paths.size(), 0);
    for (auto it = reading.begin(); it != reading.end();) {
        CReadAhead<std::size_t> &read = it->second;
        if (read.opened && read.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        matched[it->first] = read.opened ? read.result.get() : 0;
        it = reading.erase(it);
    }
    // Without workers, start reads the file before it returns, so one call may read up to
    // OPEN_AT_ONCE files on this thread. With no filesystem there are no paths and step is done at
    // once.
    while (start && next < paths.size() && reading.size() < OPEN_AT_ONCE) {
        reading.emplace_back(next, start(paths[next]));
        ++next;
    }
    return next >= paths.size() && reading.empty();
}

// The paths that share the highest count, in their given order; empty if nothing matched. Counts
// 3, 5, 0, 5 go like this: the first is taken, 5 clears it, 0 is skipped, and the last 5 joins,
// which leaves the second and fourth paths.
std::vector<std::string> CAnimationFit::best() const
{
    std::size_t most = 0;
    std::vector<std::string> tied;
    for (std::size_t i = 0; i < matched.size() && i < paths.size(); ++i) {
        if (matched[i] == 0 || matched[i] < most)
            continue;
        if (matched[i] > most)
            tied.clear();
        most = matched[i];
        tied.push_back(paths[i]);
    }
    return tied;
}

// Ends a read-ahead the way loadAnimation ends a direct read: the messages from opening, then
// those from reading, then the result or null into the cache. get() waits for the job and can be
// called once, so `ahead` is used up.
const C5dsAnimation *CModels::adoptAnimation(const std::string &path, CReadAhead<CReadAnimation> &ahead)
{
    auto print = [this](const std::string &line) {
        if (log)
            log->print(line);
    };
    for (const std::string &line : ahead.openMessages)
        print(line);
    std::unique_ptr<C5dsAnimation> animation;
    if (!ahead.opened) {
        print("ERROR: Unable to load animation: \"" + printableName(fileNameOf(path)) + "\"!");
    } else {
        CReadAnimation read = ahead.result.get();
        for (const std::string &line : read.messages)
            print(line);
        animation = std::move(read.animation);
    }
    return (animations[path] = std::move(animation)).get();
}

// Does nothing unless the model was read in full, asks for its own animation, and at least one
// track drives a frame of it. loadModel must have set the instance's model index before.
void CModels::bindOwnAnimation(C4dsModelInstance &instance, const std::string &animationPath, int openMode)
{
    if (instance.modelIndex < 0 || static_cast<std::size_t>(instance.modelIndex) >= models.size())
        return;
    const C4dsModel &model = models[static_cast<std::size_t>(instance.modelIndex)];
    if (model.result != MODEL_OK || !model.asksForOwnAnimation())
        return;
    const C5dsAnimation *animation = loadAnimation(animationPath, openMode);
    if (!animation)
        return;
    const CAnimationBinding &binding = bindingOf(animationPath, *animation, model);
    reportUnmatched(animationPath, model, binding);
    if (binding.matched == 0)
        return;
    // The bounds are widened once here, because animate moves the matrices at every call without
    // touching the bounds.
    coverMotion(model, *animation, binding, instance);
    instance.animation = animation;
    instance.animationBinding = binding;
}

// Kept per model path and then per animation path, so that releasing a model can drop its bindings
// in one go. The reference stays valid while others are added, until the model is released.
const CAnimationBinding &CModels::bindingOf(const std::string &animationPath, const C5dsAnimation &animation,
                                            const C4dsModel &model)
{
    std::unordered_map<std::string, CAnimationBinding> &ofModel = bindings[model.path];
    const auto known = ofModel.find(animationPath);
    if (known != ofModel.end())
        return known->second;
    return ofModel.emplace(animationPath, bindAnimation(animation, model)).first->second;
}

void CModels::reportUnmatched(const std::string &animationPath, const C4dsModel &model,
                              const CAnimationBinding &binding) const
{
    // The order of the tests matters: the pair is noted as reported only when there is something
    // to say and a log to say it in. Tracks that repeat a name are in neither count, so 60 tracks
    // with 2 repeats are given as 58.
    if (binding.unmatched.empty() || !log || !unmatchedSaid.emplace(animationPath, model.path).second)
        return;
    // Only the count: the game's character animations carry a second skeleton's tracks
    // (the female joints' names), which no single model has; `info --anim` names them.
    log->print("WARNING: 5ds Animation: \"" + printableName(fileNameOf(animationPath)) +
               "\": " + toString(binding.unmatched.size()) + " of its " +
               toString(binding.unmatched.size() + binding.matched) + " tracks drive no frame of \"" +
               printableName(fileNameOf(model.path)) + "\"!");
}

void CModels::animate(C4dsModelInstance &instance, std::uint32_t ms, bool playing) const
{
    if (!instance.animation || instance.modelIndex < 0 ||
        static_cast<std::size_t>(instance.modelIndex) >= models.size())
        return;
    const C4dsModel &model = models[static_cast<std::size_t>(instance.modelIndex)];
    // The rest matrices are set once, when playback stops; the posed flag spares instances at rest
    // that work on later calls.
    if (!playing) {
        if (instance.posed)
            model.updateMatrices(&instance);
        instance.posed = 0;
        return;
    }
    const C5dsAnimation &animation = *instance.animation;
    // The time wraps while still a whole number, since a large one would lose precision as a
    // float. At a length of 1000 ms, 2300 becomes 300. An animation with a length of 0 is held at
    // its first frame, which also avoids a modulo by zero.
    const std::uint32_t length = static_cast<std::uint32_t>(animation.endFrame * ANIMATION_FRAME_MS);
    const float at = length ? static_cast<float>(ms % length) : 0.0f;
    applyPose(model, poseAt(animation, instance.animationBinding, model, animationFrameAt(animation, at)),
              instance);
    instance.posed = 1;
}

// Returns the model's result and puts it in the instance with the slot number. A failed model
// takes a slot as well, which is how a second request finds it.
int CModels::loadModel(const std::string &path, int openMode, C4dsModelInstance *instance)
{
    if (!instance)
        return MODEL_NO_INSTANCE;
    // A city places the same few hundred models ten thousand times: looked up by
    // path, not by walking the list. The entry is checked, as the list is public.
    const auto known = modelIndexByPath.find(path);
    if (known != modelIndexByPath.end() && known->second < models.size() &&
        models[known->second].path == path) {
        // A failed model stays failed: it is not read, nor reported, again.
        const std::size_t i = known->second;
        // Its textures, though, are looked up again: under another data folder than the
        // one they were registered for (a mission's scene.4ds, opened once with the
        // wrong data path), and where they failed before (the file may be there now).
        const std::string folder = renderState ? renderState->gamePath : std::string();
        // The model list can be changed from outside, so the two lists are brought to the same
        // length before they are indexed together.
        resources.resize(models.size());
        if (resources[i].texturesFolder != folder) {
            registerTextures(models[i], resources[i], drawSystems);
            // Shading states cached with the old texture indices are made again.
            if (renderState)
                ++renderState->settingsStamp;
        } else {
            retryFailedTextures(resources[i], maps);
        }
        instance->modelIndex = static_cast<int>(i);
        instance->result = models[i].result;
        return models[i].result;
    }
    std::size_t index = models.size();
    // A slot freed by releaseUnusedModels is filled first. A new one goes at the end, so existing
    // numbers do not shift.
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
        models[index] = C4dsModel();
    } else {
        models.push_back(C4dsModel());
    }
    resources.resize(models.size());
    resources[index] = CModelResources();
    modelIndexByPath[path] = index;
    // The reference is taken after the list has grown, as push_back may move the elements.
    C4dsModel &model = models[index];
    const int result = readIntoSlot(model, path, openMode);
    // A model that stopped at a bad mesh type still had its materials read, and
    // their textures are registered all the same.
    registerTextures(model, resources[index], drawSystems);
    if (result == MODEL_OK)
        uploadGeometry(model, resources[index], gl);
    if (result != MODEL_OK && log)
        log->print("ERROR: Unable to load model: \"" + fileNameOf(path) + "\"!");
    instance->modelIndex = static_cast<int>(index);
    instance->result = result;
    return result;
}

// Gives a test of whether a texel is cut out, or null if there are no maps or no resources for the
// instance. It holds pointers, not copies, so it is meant for use before models are loaded or
// released.
CTexelDiscarded CModels::seeThrough(const C4dsModelInstance &instance, const CRenderContext &context) const
{
    const CModelResources *made = resourcesOf(instance);
    if (!maps || !made)
        return nullptr;
    const CMaps *textures = maps;
    const int forced = context.shadingDiffuse;
    return [textures, made, forced](std::size_t number, bool alphaMap, float s, float t) {
        const CMaterialTextures &material = made->material(number);
        // A forced diffuse texture other than -1 stands in for the material's own, but the alpha
        // map stays the material's.
        const int texture = alphaMap ? material.alpha : (forced == -1 ? material.diffuse : forced);
        return textures->texelDiscarded(texture, s, t, alphaMap);
    };
}

// Starts reading models on workers, and loadModel picks the results up later through readIntoSlot.
// Paths that are already loaded, failed ones included, or already being read are passed over.
void CModels::prefetch(const std::vector<std::string> &paths, int openMode)
{
    if (!workers || !filesystem)
        return;
    for (const std::string &path : paths) {
        CProgress::tick();
        if (modelIndexByPath.count(path) || prefetched.count(path))
            continue;
        CPrefetched &fetched = prefetched[path];
        fetched.openMode = openMode;
        fetched.ahead = CReadAhead<CReadModel>::start(
            *filesystem, *workers, path, openMode,
            [path, openMode](const unsigned char *bytes, std::size_t size, const std::string &openedAs) {
                CReadModel out;
                out.model.openMode = openMode;
                out.model.path = path;
                out.model.read(bytes, size, openedAs, out.messages, out.consumed);
                return out;
            });
    }
}

int CModels::readIntoSlot(C4dsModel &slot, const std::string &path, int openMode)
{
    const auto ahead = prefetched.find(path);
    // A file read ahead in another mode is not used, as it may have come from elsewhere; the model
    // is then read directly.
    if (ahead == prefetched.end() || ahead->second.openMode != openMode)
        return slot.load(drawSystems, path, openMode);
    // Moved out and erased, so a read-ahead serves one load only.
    CPrefetched fetched = std::move(ahead->second);
    prefetched.erase(ahead);
    if (log)
        for (const std::string &line : fetched.ahead.openMessages)
            log->print(line);
    if (!fetched.ahead.opened) {
        // The path is stored on failure too: loadModel accepts a known slot only if its path
        // agrees, and releaseUnusedModels takes an empty path for a free slot.
        slot.openMode = openMode;
        slot.path = path;
        slot.result = MODEL_OPEN_FAILED;
        return slot.result;
    }
    // The reader is still at it on a worker (scene.4ds can take a while): this thread
    // says it is alive meanwhile.
    while (fetched.ahead.result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        CProgress::tick();
    CReadModel read = fetched.ahead.result.get();
    slot = std::move(read.model);
    // Added here and not in the job, so that the workers don't write to the shared counter.
    if (filesystem)
        filesystem->bytesRead += read.consumed;
    if (log)
        for (const std::string &line : read.messages)
            log->print(line);
    return slot.result;
}

// Elements 12 to 14 hold the translation, so a bone is a line from the joint's origin to its
// parent's. Points are stored in pairs, which drawSkeleton relies on.
void CModelDummies::addSkeletonLine(const CMatrix4 &joint, const CMatrix4 &parent)
{
    skeleton.push_back(CVector3(joint.m[12], joint.m[13], joint.m[14]));
    skeleton.push_back(CVector3(parent.m[12], parent.m[13], parent.m[14]));
}

void CModelDummies::drawSkeleton()
{
    if (skeleton.size() >= 2) {
        if (shaders)
            shaders->apply(CShaders::FAMILY_FIXED, nullptr);
        static const float bone[4] = {1.0f, 0.85f, 0.2f, 1.0f};
        // Without the depth test the bones show through the model's surface.
        glDisable(GL_DEPTH_TEST);
        glColor4fv(bone);
        glLineWidth(2);
        glBegin(GL_LINES);
        for (std::size_t i = 0; i + 1 < skeleton.size(); i += 2) {
            glVertex3f(skeleton[i].x, skeleton[i].y, skeleton[i].z);
            glVertex3f(skeleton[i + 1].x, skeleton[i + 1].y, skeleton[i + 1].z);
        }
        glEnd();
        glLineWidth(1);
        glEnable(GL_DEPTH_TEST);
    }
    // Cleared after each drawing, so the lines have to be added again for the next frame.
    skeleton.clear();
}

// The forced level of detail is put back only after the deferred parts are drawn, so they are
// drawn under the same setting. The skeleton comes last and lies on top.
void CModels::drawAlone(C4dsModelInstance &instance, std::int32_t forcedLod)
{
    CRenderContext *const state = renderState;
    const std::int32_t forcedWas = state ? state->forcedLod : -1;
    if (state)
        state->forcedLod = forcedLod;
    drawInstance(0, &instance);
    drawDeferred();
    if (state)
        state->forcedLod = forcedWas;
    dummies.drawSkeleton();
}

// Finds the instance's drawing data, giving it a slot at first use. `slot` is a reference, so the
// number is written into the instance. An instance without a model, such as a volume, gets its
// drawing unshaped.
CInstanceDrawing &CModels::drawingOf(C4dsModelInstance &instance)
{
    int &slot = instance.drawing.index;
    if (slot < 0 || static_cast<std::size_t>(slot) >= drawings.size()) {
        if (!freeDrawings.empty()) {
            slot = freeDrawings.back();
            freeDrawings.pop_back();
        } else {
            slot = static_cast<int>(drawings.size());
            drawings.emplace_back();
        }
    }
    CInstanceDrawing &drawing = drawings[static_cast<std::size_t>(slot)];
    // Shaped when its instance has its meshes, and again should the instance place
    // another model; not at every frame that draws it.
    if (drawing.shapedFor != instance.modelIndex || drawing.meshes.size() != instance.meshes.size())
        if (const C4dsModel *model = modelOf(instance)) {
            shapeDrawing(*model, instance, drawing);
            drawing.shapedFor = instance.modelIndex;
        }
    return drawing;
}

// The const form makes no slot: it returns null for an instance that has none yet.
const CInstanceDrawing *CModels::drawingOf(const C4dsModelInstance &instance) const
{
    const int slot = instance.drawing.index;
    return slot >= 0 && static_cast<std::size_t>(slot) < drawings.size()
               ? &drawings[static_cast<std::size_t>(slot)]
               : nullptr;
}

void CModels::releaseInstance(C4dsModelInstance &instance)
{
    if (!gl)
        return;
    const int slot = instance.drawing.index;
    if (slot >= 0 && static_cast<std::size_t>(slot) < drawings.size()) {
        releaseDrawing(drawings[static_cast<std::size_t>(slot)], gl);
        // The slot may go to another instance next, so this one's index is reset below; otherwise
        // two instances would share one drawing.
        freeDrawings.push_back(slot);
    }
    instance.drawing.index = -1;
    instance.volumeBuilt = 0;
}

void CModels::releaseModels()
{
    // The buffers go first, as their names are lost once the resources are cleared. Bindings are
    // keyed by model path and go as well, while the cached animations stay.
    for (CModelResources &made : resources)
        releaseGeometry(made, gl);
    models.clear();
    resources.clear();
    modelIndexByPath.clear();
    freeSlots.clear();
    bindings.clear();
}

// An index past the end of `used` is ignored, and releaseUnusedModels treats models past the end
// as unused, so the caller has to size the list to the number of models.
void CModels::markUsed(const C4dsModelInstance &instance, std::vector<bool> &used)
{
    if (instance.modelIndex >= 0 && static_cast<std::size_t>(instance.modelIndex) < used.size())
        used[static_cast<std::size_t>(instance.modelIndex)] = true;
}

// Empties slots without removing them, so the other models keep their numbers. With three models
// and only 0 and 2 in use, slot 1 is emptied and the next new model goes there. Slots already free
// are skipped, or they would be listed as free twice.
std::size_t CModels::releaseUnusedModels(const std::vector<bool> &used)
{
    std::size_t released = 0;
    for (std::size_t i = 0; i < models.size(); ++i) {
        C4dsModel &model = models[i];
        if ((i < used.size() && used[i]) || model.path.empty())
            continue;
        const auto known = modelIndexByPath.find(model.path);
        if (known != modelIndexByPath.end() && known->second == i)
            modelIndexByPath.erase(known);
        if (i < resources.size()) {
            releaseGeometry(resources[i], gl);
            resources[i] = CModelResources();
        }
        // Must come before the model is reset, which clears the path used as the key.
        bindings.erase(model.path);
        model = C4dsModel(); // the data goes too; an empty path marks the slot free
        freeSlots.push_back(i);
        ++released;
    }
    // Done after the loop, when the released models' resources are empty and no longer mark their
    // textures as used.
    if (maps) {
        std::vector<bool> textures(maps->maps.size(), false);
        for (const CModelResources &made : resources)
            markTexturesUsed(made, textures);
        maps->releaseUnused(textures);
    }
    return released;
}

// Writes the faces out as separate corners, without an index buffer: 2 faces give 6 corners, 18
// floats. An instance that already has its buffer is left alone until releaseInstance frees it.
void CModels::buildVolume(C4dsModelInstance *instance, const std::vector<float> &vertices,
                          const std::vector<C4dsFaceIndices> &faces)
{
    if (!instance || (drawingOf(*instance).volumeBuffer != 0))
        return;
    std::vector<float> corners;
    const std::size_t vertexCount = vertices.size() / 3;
    for (const C4dsFaceIndices &face : faces) {
        for (std::uint16_t index : {face.a, face.b, face.c}) {
            if (index < vertexCount)
                corners.insert(corners.end(),
                               {vertices[index * 3], vertices[index * 3 + 1], vertices[index * 3 + 2]});
            else
                corners.insert(corners.end(), {0.0f, 0.0f, 0.0f}); // a face index past the list collapses
        }
    }
    instance->volumeBuilt = 1;
    instance->volumeFaceCount = static_cast<std::uint32_t>(faces.size());
    if (!gl || !gl->glGenBuffers)
        return;
    drawingOf(*instance).volumeBuffer =
        uploadBuffer(*gl, GL_ARRAY_BUFFER, corners.data(), corners.size() * sizeof(float));
}

// The points are moved to world space before the box is made, so worldMatrix must be set first.
// Left-over floats are ignored: 7 floats make 2 points.
void CModels::setVolumeBounds(C4dsModelInstance *instance, const std::vector<float> &vertices)
{
    if (!instance)
        return;
    std::vector<CVector3> points;
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3)
        points.push_back(CVector3::transformed(CVector3(vertices[i], vertices[i + 1], vertices[i + 2]),
                                               instance->worldMatrix));
    CAabb::fromPoints(points, instance->bounds);
}

void CModels::drawInstance(int pass, C4dsModelInstance *instance)
{
    if (!instance)
        return;
    // A volume has its own geometry and is drawn without a model. Otherwise the index must lie
    // within both lists, so an instance whose model never loaded, or whose lists were cleared,
    // draws nothing.
    if (instance->volumeBuilt)
        drawVolume(pass, instance);
    else if (instance->modelIndex >= 0 && static_cast<std::size_t>(instance->modelIndex) < models.size() &&
             static_cast<std::size_t>(instance->modelIndex) < resources.size())
        drawModel(drawSystems, models[instance->modelIndex], resources[instance->modelIndex],
                  drawingOf(*instance), pass, instance);
}
