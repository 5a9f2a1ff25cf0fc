/*
 * Stands in for the browser host in the benchmarks: it creates a provider manager when built and
 * releases it when destroyed, while each view hook does nothing, reports no view, or returns a
 * fixed result.
 */
#pragma once
// A browser host for the benchmarks: its own provider manager and nothing else to talk to.

#include "browser/browser_host.h"
#include "formats/provider_registry.h"
#include "framework/provider_manager.h"

class BenchBrowserHost : public BrowserHost
{
public:
    BenchBrowserHost() : manager(CreateProviderManager()) {}
    ~BenchBrowserHost() override { manager->Release(); }
    ProviderManager* GetProviderManager() override { return manager; }
    void RegisterFolderTreeView(CFolderTreeView*) override {}
    void RegisterFileListView(CFileListView*) override {}
    CFolderTreeView* GetFolderTreeView() override { return nullptr; }
    CFileListView* GetFileListView() override { return nullptr; }
    // Reports success without storing the path, so GetCurrentPath still answers false afterwards.
    bool SetCurrentPath(const QString&, bool) override { return true; }
    bool GetCurrentPath(QString&) override { return false; }
    bool RefreshFolder(const QString&) override { return false; }
    bool RouteMouseWheel(QWidget*, Qt::KeyboardModifiers, int, QPoint) override { return false; }
    void ShowFile(Item*) override {}
    void FocusImageView() override {}
    void RepaintMainSplitter() override {}

    // Public so the benchmarks can hand it straight to LocateItem and ProbeFolder.
    ProviderManager* manager;
};
