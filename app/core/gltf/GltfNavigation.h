#pragma once

struct CGltfDocument;
struct CMissionNavigation;

// A mission's check.bin, road.bin and tree.klz as they are drawn: a node per file and
// kind, its lines and translucent triangles with their colours (two plain materials of
// their own), the records' fields in the nodes' extras.
void addNavigation(CGltfDocument &doc, const CMissionNavigation &navigation);
