/*
 * Keeps the documents and the tab bar in step: a document's place in the vector is its tab's
 * index, so adding and taking change both. The lookups by file, by pointer and by current tab rest
 * on that shared order and answer -1 or null when nothing fits.
 */
#include "app/CDocumentTabs.h"

#include "app/CTextureView.h"
#include "scene/CModelView.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTabBar>

CTabDocument::~CTabDocument() { delete texture; }

int CDocumentTabs::tabOf(const QString &file) const
{
    auto key = [](const QString &path) {
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        // A name with no file on disk has no canonical path, so the cleaned absolute one stands
        // in: "maps/../a.bmp" still equals "a.bmp".
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    const QString wanted = key(file);
    // A tab whose mission is still loading holds none of the three and is passed over.
    for (std::size_t i = 0; i < documents.size(); ++i)
        if (documents[i]->mission || documents[i]->model || documents[i]->texture)
            if (key(documents[i]->path) == wanted)
                return static_cast<int>(i);
    return -1;
}

int CDocumentTabs::indexOf(const CTabDocument *document) const
{
    for (std::size_t i = 0; i < documents.size(); ++i)
        if (documents[i].get() == document)
            return static_cast<int>(i);
    return -1;
}

CTabDocument *CDocumentTabs::current() const
{
    const int index = bar ? bar->currentIndex() : -1;
    return index >= 0 && static_cast<std::size_t>(index) < documents.size() ? documents[index].get()
                                                                            : nullptr;
}

int CDocumentTabs::add(std::unique_ptr<CTabDocument> document, const QString &title)
{
    const QString path = document->path;
    // The document goes in before its tab: the first tab of an empty bar becomes current inside
    // addTab, and a slot called then finds it.
    documents.push_back(std::move(document));
    const int tab = bar->addTab(title);
    bar->setTabToolTip(tab, QDir::toNativeSeparators(path));
    return tab;
}

std::unique_ptr<CTabDocument> CDocumentTabs::take(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= documents.size())
        return nullptr;
    std::unique_ptr<CTabDocument> document = std::move(documents[static_cast<std::size_t>(index)]);
    documents.erase(documents.begin() + index);
    const QSignalBlocker quiet(bar);
    bar->removeTab(index);
    return document;
}
