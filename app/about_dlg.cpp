/*
 * Builds the modal About box with a fixed size and every position given in dialog units of the
 * dialog font, turned into pixels so the layout follows that font. It shows the program icon, the
 * version and notice lines, and a default OK button that accepts the dialog.
 */
#include "app/about_dlg.h"

#include "app/app_icons.h"
#include "controls/command_ids.h"
#include "controls/dialog_units.h"
#include "controls/icon_table.h"
#include "controls/window_id.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr u32 kOkId = 1;
} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    SetWindowId(this, res::kAboutDialog);
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    const QFont font = DialogFont();
    setFont(font);
    const DialogUnits units(font);
    setFixedSize(units.ToPixels(0, 0, kWidthUnits, kHeightUnits).size());

    // The program icon is loaded by its resource number below, so it has to be registered before
    // LoadResIcon runs.
    RegisterAppIcons();
    const QRect iconRect = units.ToPixels(11, 17, 20, 20);
    // The icon stays square by taking the smaller side of the converted rectangle.
    const int side = std::min(iconRect.width(), iconRect.height());
    m_icon = new QLabel(this);
    m_icon->setGeometry(iconRect.x(), iconRect.y(), side, side);
    m_icon->setPixmap(LoadResIcon(appicon::kProgram).pixmap(QSize(side, side)));

    m_version = new QLabel(QString::fromUtf8(kVersionLine), this);
    m_version->setGeometry(units.ToPixels(40, 10, 119, 8));
    m_notice = new QLabel(QString::fromUtf8(kNoticeLine), this);
    m_notice->setGeometry(units.ToPixels(40, 25, 119, 8));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    SetWindowId(m_ok, kOkId);
    m_ok->setGeometry(units.ToPixels(178, 7, 50, 14));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}
