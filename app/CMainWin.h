#pragma once

#include "app/CTaskbarProgress.h"

#include <QMainWindow>

class COrvikEngineWidget;
class QFrame;
class QHBoxLayout;
class QProgressBar;
class QTabBar;
class QTextEdit;
class QVBoxLayout;
class QWidget;

// The program's only top-level window: the engine view above the console.
class CMainWin : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainWin(QWidget *parent = nullptr);
    ~CMainWin() override;

    QTabBar *missionsTabBar = nullptr;
    COrvikEngineWidget *engine = nullptr;
    CTaskbarProgress taskbarProgress;

    // The form's widgets, by their object names.
    QWidget *wgCentral = nullptr;
    QHBoxLayout *hlCentral = nullptr;
    QFrame *frCenter = nullptr;
    QVBoxLayout *vlCenter = nullptr;
    QFrame *frRenderer = nullptr;
    QVBoxLayout *vlRenderer = nullptr;
    QFrame *frRendererTabs = nullptr;
    QHBoxLayout *hlRendererTabs = nullptr;
    QFrame *frConsole = nullptr;
    QVBoxLayout *vlConsole = nullptr;
    QTextEdit *teConsole = nullptr;
    QProgressBar *pbConsole = nullptr;

public slots:
    void initEngine();

private:
    void buildForm();
};
