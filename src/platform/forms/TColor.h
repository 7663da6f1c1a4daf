#pragma once
// Colour values as the forms store them: 0x00BBGGRR for plain colours, and system colours as
// negative values that are resolved against the current palette when drawn.

#include <QColor>
#include <cstdint>

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clFuchsia = 0xFF00FF;

// System colours (high byte 0x80 marks them, low byte is the system colour index).
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
inline constexpr TColor clBtnShadow = static_cast<TColor>(0x80000010);
inline constexpr TColor clBtnHighlight = static_cast<TColor>(0x80000014);
inline constexpr TColor clWindow = static_cast<TColor>(0x80000005);
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
inline constexpr TColor clInfoBk = static_cast<TColor>(0x80000018);

// The plain colour a TColor stands for on this desktop.
QColor ColorToQColor(TColor color);

class QWidget;
// Gives a text box its background and text colours.
void SetTextBoxColors(QWidget* box, TColor background, TColor fontColor);
