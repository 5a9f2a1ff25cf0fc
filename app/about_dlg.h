#pragma once
// The About box (dialog 100): the program icon, the name and version, the maker's notice and an
// OK button (identifier 1) that closes it. Shown modally by the application's About command.

#include <QDialog>

class QLabel;
class QPushButton;

class CAboutDlg : public QDialog
{
public:
    static constexpr const char* kCaption = "About Vistrel";
    static constexpr const char* kVersionLine = "Vistrel Version 1.0.beta";
    static constexpr const char* kNoticeLine = "Copyright (C) 2026 Brenvik";
    // Size in dialog units of the 8-point dialog font.
    static constexpr int kWidthUnits = 235;
    static constexpr int kHeightUnits = 55;

    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* GetIconLabel() const { return m_icon; }
    QLabel* GetVersionLabel() const { return m_version; }
    QLabel* GetNoticeLabel() const { return m_notice; }
    QPushButton* GetOkButton() const { return m_ok; }

private:
    QLabel* m_icon;
    QLabel* m_version;
    QLabel* m_notice;
    QPushButton* m_ok;
};
