/*
 * Builds up the lists and the binary buffer of a glTF document, handing back each new entry's
 * position as the number other entries refer to it by. Data flows from an accessor to a view to
 * the buffer's end. Entries are only appended, so numbers already given out stay valid.
 */
#include "app/core/gltf/GltfDocument.h"

#include "app/core/gltf/GltfExportParts.h"

using namespace gltf;

int CGltfDocument::addNode(const QJsonObject &given)
{
    QJsonObject node = given;
    // The identity is the default: left out.
    const QJsonArray matrix = node.value(QStringLiteral("matrix")).toArray();
    bool identity = matrix.size() == 16;
    // In a flat four by four matrix the diagonal sits at 0, 5, 10 and 15.
    for (int i = 0; identity && i < 16; ++i)
        identity = matrix[i].toDouble() == (i % 5 == 0 ? 1.0 : 0.0);
    if (identity)
        node.remove(QStringLiteral("matrix"));
    nodes.append(node);
    // Kept in step with the nodes, since addChild indexes it by node number.
    children.emplace_back();
    return nodes.size() - 1;
}

void CGltfDocument::addChild(int parent, int child)
{
    if (parent < 0)
        sceneRoots.append(child);
    else
        children[static_cast<std::size_t>(parent)].append(child);
}

int CGltfDocument::addView(const void *data, std::size_t bytes, int target)
{
    // Padding comes before the offset is taken: after 6 bytes the view starts at 8.
    pad(bin);
    const std::size_t offset = bin.size();
    const std::uint8_t *from = static_cast<const std::uint8_t *>(data);
    bin.insert(bin.end(), from, from + bytes);
    QJsonObject view{{"buffer", 0},
                     {"byteOffset", static_cast<double>(offset)},
                     {"byteLength", static_cast<double>(bytes)}};
    if (target)
        view["target"] = target;
    bufferViews.append(view);
    return bufferViews.size() - 1;
}

int CGltfDocument::addAccessor(const void *data, std::size_t bytes, int count, int componentType,
                               const char *type, int target, const QJsonArray &min, const QJsonArray &max)
{
    QJsonObject accessor{{"bufferView", addView(data, bytes, target)},
                         {"componentType", componentType},
                         {"count", count},
                         {"type", QLatin1String(type)}};
    // Byte colours 0 to 255 are thereby read as 0 to 1.
    if (componentType == UNSIGNED_BYTE && target == ARRAY_BUFFER)
        accessor["normalized"] = true;
    if (!min.isEmpty()) {
        accessor["min"] = min;
        accessor["max"] = max;
    }
    accessors.append(accessor);
    return accessors.size() - 1;
}
