#pragma once
// A panel: optional single border (a 2-pixel sunken edge outside the client area), an outer bevel,
// a caption drawn under its children, and an inner area (client less bevel) for aligned children.

#include "TControl.h"

enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TFormBorderStyle { bsNone, bsSingle };

class TPanel : public TControl {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    int BevelWidth() const { return FBevelWidth; }
    TColor Color() const { return FColor; }
    void SetColor(TColor value);

    // The client area in the panel's own coordinates (inside the single border).
    QRect ClientRect() const;
    void SetBounds(int left, int top, int width, int height) override;
    // Children of the panel live here, so their positions count from the client area's corner; its
    // contentsRect() is the inner area (client less bevel) that bottom-aligned children rest in.
    QWidget* Client() const { return FClient; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TPanelClient;
    void UpdateMargins();
    void PaintClient(QWidget* client);

    QWidget* FClient;

    QString FCaption;
    TAlignment FAlignment = taCenter;
    TFormBorderStyle FBorderStyle = bsNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    TColor FColor = clBtnFace;
};
