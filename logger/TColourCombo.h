#pragma once
// A drop-down list of the standard colours with their names and a swatch each. Colours are the
// project file's values (0x00BBGGRR); a colour outside the list is kept as an entry of its own, so
// that choosing nothing else gives it back unchanged.

#include "SLanguageManager.h"

#include <QComboBox>

#include <cstdint>

class TColourCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TColourCombo(QWidget *parent = nullptr);

    void SetColour(std::int32_t colour);
    // The chosen colour; the first standard colour when none is chosen.
    std::int32_t Colour() const;

    // The names of the standard colours in the language in use.
    void SetLanguageTexts();

    struct TNamedColour {
        std::int32_t value;
        TTextNo name;
    };
    static const TNamedColour *StandardColours(int *count);

private:
    void AddEntry(std::int32_t colour, const QString &name);
    int m_standardCount = 0;
};
