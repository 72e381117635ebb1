// The program's style: the toolkit's own, with the arrow of a tool bar's overflow button
// drawn by the style when it is shown, instead of being read from image files when the tool
// bar is made (reading them makes the toolkit load every image format plug-in it has, a
// noticeable part of the program's start).
#pragma once

#include <QProxyStyle>

class EstiloTrevanta : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap cual, const QStyleOption* opcion = nullptr,
                       const QWidget* widget = nullptr) const override;
};
