#pragma once
// The single document of the program: it holds no data. Opening it with a path only checks
// that the file can be read and hands the path to the application, which navigates to it.

#include "controls/document.h"

#include <QString>

class CVistrelApp;

class CMfcDocument : public CDocument
{
public:
    explicit CMfcDocument(CVistrelApp* app) : m_app(app) {}

    // Opens the document for path: true when path is a file that can be opened for reading;
    // then the application's SetStartPath receives it.
    bool OnOpenDocument(const QString& path);

    // The title the main window shows in front of the program title (empty: none yet).
    const QString& GetTitle() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }

private:
    CVistrelApp* m_app;
    QString m_title;
};
