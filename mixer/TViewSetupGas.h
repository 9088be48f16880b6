#pragma once
// Binds a gas channel to an instrument: the data logger's channel setup view made for the mixer. In
// the meter reference mode the instruments without a controller are marked as meters; an instrument
// that does not fit the mode (a meter where a controller must dose, a controller as the reference)
// is refused with the tree's reason, and a controller that delays its set-point by 200 ms or more
// offers to switch the delay off. What it needs to know of an instrument is read on the bus.

#include "TViewSetupChannel.h"

#include <QHash>

class TMixerTreeView;

class TViewSetupGas : public TViewSetupChannel
{
    Q_OBJECT
public:
    explicit TViewSetupGas(QWidget *owner = nullptr);

    void SetMixerTree(TMixerTreeView *tree) { m_tree = tree; }
    void SetLanguageTexts() override;
    void UpdateView() override;
    void btnSaveClick() override;
    // Reads handed to the bus that have not reported back yet.
    int GasReadsInFlight() const { return m_readsInFlight; }

    // The set-point delay from which the view offers to switch it off.
    static constexpr int kLongSetpointDelay = 200;

protected:
    QString DecorateEntry(const QString &serial, const QString &entry) const override;
    // The serial number between an entry's first '(' and its first ':'.
    QString SerialOf(const QString &entry) const override;

private:
    void ReadControllers();
    // After the instrument's answers: stores the choice when the mode takes it.
    void Store(const QString &serial, bool controller, int delay);

    TMixerTreeView *m_tree = nullptr;
    QHash<QString, bool> m_controllers; // serial number -> has the controller function
    QHash<QString, QString> m_gasNames; // serial number -> gas short name read
    int m_readsInFlight = 0;
};
