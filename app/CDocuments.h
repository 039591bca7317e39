#pragma once

#include "app/CDocumentTabs.h"

#include <QObject>
#include <QString>

#include <memory>

class CMainWin;
struct CAnimationFit;

// Opening files into the window's tabs and closing them: a mission loads into a tab of
// its own behind the loading page, a model or a texture opens in one at once, an
// animation on the model of the data folder it fits best; a file asked for while a load
// or an export runs waits for it. Each file has one tab: asked again, its tab comes to
// the front.
class CDocuments : public QObject {
    Q_OBJECT
public:
    explicit CDocuments(CMainWin &window);

    // A mission, model, texture or animation, by its name.
    void openFile(const QString &file);
    void openMission(const QString &file);
    // False when it could not be read (the console says why; a texture's tab then shows
    // the "Missing" marker).
    bool openModel(const QString &file);
    bool openTexture(const QString &file);
    // False when the animation cannot be read; the model opens once the workers have
    // read the data folder's models (the user picks among a tie).
    bool openAnimation(const QString &file);
    // Makes the file's tab current when it is open already (and says so); false when not.
    bool showOpenTab(const QString &file);
    // Shows tab `index`: its mission, model or texture in the view, its camera current.
    void show(int index);
    // Closes tab `index` (-1: the current one) and gives back what only it held.
    void close(int index);
    // Opens, in order, what was asked for while a load or an export ran.
    void openQueued();

    // A model read into a document of its own (not yet a tab); null when it could not be
    // read (the user is told, and what it took is given back).
    std::unique_ptr<CTabDocument> readModel(const QString &file);
    // Gives back a model document's instance, and the models and textures only it held.
    void releaseModel(std::unique_ptr<CTabDocument> document);

    // The models being matched against the animation asked for last.
    std::shared_ptr<CAnimationFit> fitting;

private:
    // Adds a tab for the document (appended last) and makes it current.
    void addTab(std::unique_ptr<CTabDocument> document, const QString &title);
    CMainWin &window;
};
