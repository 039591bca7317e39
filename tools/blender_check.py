# Imports a glTF file with Blender's own importer and reports what it made, as JSON:
# objects, mesh objects, lights, triangles, actions and how far a skinned mesh's vertices
# move while it plays. With a picture path and a camera
# ("X,Y,Z,RX,RY" as quarlow-cli takes it) it also renders the scene from that camera,
# lit by a grey world of the given strength (1.5 unless WORLD says; 0: the file's own
# lights alone), in Blender's Standard view (no filmic curve), so that its brightness
# compares with the viewer's. With a picture its mean brightness goes into the report.
# Usage: blender -b --python tools/blender_check.py -- FILE.glb OUT.json [PICTURE.png X,Y,Z,RX,RY [WORLD]]
import json
import math
import sys

import bpy
import numpy

# Debian 12's Blender 3.4 importer still uses numpy.bool, which the numpy Debian ships
# (1.24) no longer has.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

arguments = sys.argv[sys.argv.index("--") + 1:]
source, report = arguments[0], arguments[1]

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=source)

objects = list(bpy.context.scene.objects)
meshes = [o for o in objects if o.type == "MESH"]
triangles = 0
for o in meshes:
    o.data.calc_loop_triangles()
    triangles += len(o.data.loop_triangles)
facts = {
    "objects": len(objects),
    "meshObjects": len(meshes),
    "lights": len([o for o in objects if o.type == "LIGHT"]),
    "triangles": triangles,
    "names": sorted(o.name for o in objects),
    # Each action's frame range (Blender's frames, 24 a second by default).
    "actions": {a.name: list(a.frame_range) for a in bpy.data.actions},
}
# A skinned mesh's vertices as the armature poses them, at the first frame and at a
# quarter of the longest action: how far the farthest-moving vertex went.
skinned = [o for o in meshes if any(m.type == "ARMATURE" for m in o.modifiers)]
if skinned and bpy.data.actions:
    scene = bpy.context.scene
    start, end = max((a.frame_range for a in bpy.data.actions), key=lambda r: r[1] - r[0])
    def posed(frame):
        scene.frame_set(int(frame))
        evaluated = skinned[0].evaluated_get(bpy.context.evaluated_depsgraph_get())
        return [tuple(evaluated.matrix_world @ v.co) for v in evaluated.data.vertices]
    first = posed(start)
    later = posed(start + (end - start) / 4)
    facts["skinnedVertices"] = len(first)
    facts["skinnedMoved"] = max(math.dist(a, b) for a, b in zip(first, later))
if len(arguments) >= 4:
    picture = arguments[2]
    x, y, z, rx, ry = (float(v) for v in arguments[3].split(","))
    # The game's camera looks along (sin ry cos rx, -sin rx, cos ry cos rx); glTF mirrors
    # x, and Blender's importer turns glTF's Y up into Z up: (x, y, z) -> (x, -z, y).
    p, t = math.radians(rx), math.radians(ry)
    forward = (math.sin(t) * math.cos(p), -math.sin(p), math.cos(t) * math.cos(p))
    def blender(v):
        gx, gy, gz = -v[0], v[1], v[2]
        return (gx, -gz, gy)
    position = blender((x, y, z))
    ahead = blender(forward)
    scene = bpy.context.scene
    camera_data = bpy.data.cameras.new("view")
    camera_data.sensor_fit = "VERTICAL"
    camera_data.angle = math.radians(60)
    camera = bpy.data.objects.new("view", camera_data)
    scene.collection.objects.link(camera)
    camera.location = position
    target = bpy.data.objects.new("target", None)
    scene.collection.objects.link(target)
    target.location = tuple(position[i] + ahead[i] * 10 for i in range(3))
    track = camera.constraints.new("TRACK_TO")
    track.target = target
    track.track_axis = "TRACK_NEGATIVE_Z"
    track.up_axis = "UP_Y"
    scene.camera = camera
    world = bpy.data.worlds.new("light")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs[1].default_value = float(arguments[4]) if len(arguments) >= 5 else 1.5
    scene.world = world
    scene.view_settings.view_transform = "Standard"
    scene.render.engine = "CYCLES"
    scene.cycles.samples = 16
    scene.cycles.use_denoising = False  # Debian builds Blender without the denoiser
    scene.cycles.device = "CPU"
    scene.render.resolution_x = 640
    scene.render.resolution_y = 400
    scene.render.filepath = picture
    bpy.ops.render.render(write_still=True)
    rendered = bpy.data.images.load(picture)
    pixels = numpy.array(rendered.pixels[:]).reshape(-1, 4)
    # As the viewer's mean is taken: the grey of the sRGB values the picture holds.
    facts["meanBrightness"] = float(numpy.mean(pixels[:, 0] * 0.299 + pixels[:, 1] * 0.587 + pixels[:, 2] * 0.114))

with open(report, "w") as out:
    json.dump(facts, out)
