#pragma once

#include <QString>

#include <memory>
#include <vector>

class CMission;
class CModelView;
class CTextureView;
class QTabBar;

// What one tab shows: a mission (open in the engine's mission list), a model or a texture.
struct CTabDocument {
    enum Kind { MISSION, MODEL, TEXTURE };
    Kind kind = MISSION;
    QString path;
    CMission *mission = nullptr;
    std::unique_ptr<CModelView> model;
    CTextureView *texture = nullptr; // a child of the view's frame
    ~CTabDocument();
};

// The window's documents, one per tab in the tabs' order, and the tab bar that shows
// them. Which of them the view shows, and opening and closing them, are the window's.
class CDocumentTabs {
public:
    QTabBar *bar = nullptr; // made with the engine view
    std::vector<std::unique_ptr<CTabDocument>> documents;

    // The tab that shows this file (named any way: relative, with "..", through a link),
    // or -1.
    int tabOf(const QString &file) const;
    // The tab of this document, or -1.
    int indexOf(const CTabDocument *document) const;
    // The current tab's document, or null.
    CTabDocument *current() const;
    // Appends the document with a tab titled `title`, its path the tool tip; answers the
    // tab's index (it is not made current).
    int add(std::unique_ptr<CTabDocument> document, const QString &title);
    // Takes the document of tab `index` out, and its tab, without the bar telling of it.
    std::unique_ptr<CTabDocument> take(int index);
};
