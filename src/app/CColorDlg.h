#pragma once
// The colour adjustment window: brightness, contrast and saturation of the
// shown video, applied live while a slider moves. Reset sets all three to 0;
// the cancel key stores the positions in the window's values and closes.
#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class QSlider;

namespace zr::app {

// The main window's stored slider values (not written to the settings file).
struct ColourValues {
    int32_t brightness = 0;
    int32_t contrast = 0;
    int32_t saturation = 0;
};

class CColorDlg : public QDialog {
    Q_OBJECT
  public:
    CColorDlg(ColourValues& stored, QWidget* parent = nullptr);

    void Reset();
    void Retranslate();
    ColourValues Positions() const;

    QSlider* Brightness() const { return m_slider[0]; }
    QSlider* Contrast() const { return m_slider[1]; }
    QSlider* Saturation() const { return m_slider[2]; }
    QPushButton* ResetButton() const { return m_reset; }

  protected:
    // The cancel key: keep the positions and close.
    void reject() override;

  private:
    void Apply();

    ColourValues& m_stored;
    QSlider* m_slider[3] = {};
    QLabel* m_label[3] = {};
    QLabel* m_resetLabel = nullptr;
    QPushButton* m_reset = nullptr;
};

}  // namespace zr::app
