#include "TIDTransformer.h"

#include "SLanguageManager.h"
#include "UiService.h"

namespace {

// The captions of the parameter groups GROUP_FIRST .. GROUP_LAST, in group order.
constexpr TTextNo kGroupCaptions[] = {textNo(1074), textNo(1075), textNo(1076),
                                      textNo(1077), textNo(1078), textNo(1079)};
static_assert(sizeof(kGroupCaptions) / sizeof(kGroupCaptions[0]) ==
                  TIDTransformer::GROUP_LAST - TIDTransformer::GROUP_FIRST + 1,
              "one caption per parameter group");

QString captionOfGroup(int group) { return textOf(kGroupCaptions[group - TIDTransformer::GROUP_FIRST]); }

} // namespace

// Built during static initialisation, before the program's entry; its constant rows are
// constant-initialised, so they are there whatever order the other static objects are built in.
TIDTransformer IDTransformer;

TIDTransformer::TIDTransformer()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // This runs before the program's entry, when the program folder is not known yet: asking the
    // language manager now would make it read the settings and translation file of whatever folder
    // the program was started from, for the whole run, and an unreadable file could not be
    // reported. So the signal keys and their fixed texts are entered now, and the language texts
    // on first use (EnsureDisplayTexts).
    for (int i = 0; i < DisplayRowCount; ++i)
        m_displayNames[QString::fromUtf8(DisplayRows[i].Key)] = QString::fromUtf8(DisplayRows[i].FixedText);
    for (int i = 0; i < UnitRowCount; ++i) {
        const TUnitRow &r = UnitRows[i];
        m_units[QString::fromUtf8(r.Key)] = TUnit(r.Kind, QString::fromUtf8(r.Caption), QString::fromUtf8(r.Parameter));
    }
    for (int i = 0; i < MinMaxRowCount; ++i) {
        const TMinMaxRow &r = MinMaxRows[i];
        m_minMax[QString::fromUtf8(r.Key)] = TMinMax(r.Mode, r.Min, r.Max);
    }
    for (int i = 0; i < CustomMinMaxRowCount; ++i) {
        const TCustomMinMaxRow &r = CustomMinMaxRows[i];
        m_customMinMax[QString::fromUtf8(r.Key)] = TCustomMinMax(QString::fromUtf8(r.MinParameter),
                                                                 QString::fromUtf8(r.MaxParameter));
    }
    // A name that comes twice keeps the id of its last row.
    for (int i = 0; i < OrderIDRowCount; ++i)
        m_orderIDs[QString::fromUtf8(OrderIDRows[i].Name)] = OrderIDRows[i].ID;

    m_groups4to6.clear();
    for (int i = 0; i < GroupRowsVireo4to6Count; ++i)
        m_groups4to6.emplace_back(GroupRowsVireo4to6[i].Group, QString::fromUtf8(GroupRowsVireo4to6[i].Name));
    m_groups3.clear();
    for (int i = 0; i < GroupRowsVireo3Count; ++i)
        m_groups3.emplace_back(GroupRowsVireo3[i].Group, QString::fromUtf8(GroupRowsVireo3[i].Name));
}

void TIDTransformer::SetLanguageTexts()
{
    // The texts are fetched before the lock is taken: the language manager may load its file now.
    std::vector<std::pair<QString, QString>> rows;
    const QString language = SLanguageManager::getLanguage();
    for (int i = 0; i < DisplayRowCount; ++i) {
        const TDisplayRow &r = DisplayRows[i];
        rows.emplace_back(QString::fromUtf8(r.Key),
                          r.TextNumber.isNone() ? QString::fromUtf8(r.FixedText) : textOf(r.TextNumber));
    }
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto &row : rows)
        m_displayNames[row.first] = row.second;
    m_displayTextsEntered = true;
    m_displayTextsLanguage = language;
}

void TIDTransformer::EnsureDisplayTexts()
{
    {
        // The names are those of the language in use: after a change of language they are entered anew.
        QString language;
        try {
            language = SLanguageManager::getLanguage();
        } catch (...) {
        }
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_displayTextsEntered && language == m_displayTextsLanguage)
            return;
    }
    try {
        SetLanguageTexts();
    } catch (...) {
        // An unreadable translation file leaves the texts empty; the next use tries again.
    }
}

enumOrderID TIDTransformer::GetOrderID(const QString &name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // operator[] enters a name without a row with id 0.
    return static_cast<enumOrderID>(m_orderIDs[name]);
}

TUnit TIDTransformer::GetUnit(const QString &key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_units[key];
}

TMinMax TIDTransformer::GetMinMax(const QString &key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_minMax[key];
}

TCustomMinMax TIDTransformer::GetCustomMinMax(const QString &key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_customMinMax[key];
}

QStringList TIDTransformer::GetSignalNames()
{
    std::lock_guard<std::mutex> guard(m_lock);
    QStringList keys;
    for (const auto &row : m_displayNames)
        keys.append(row.first);
    return keys;
}

int TIDTransformer::GetSignalCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_displayNames.size()) - 1;
}

QString TIDTransformer::GetDisplayName(const QString &key)
{
    EnsureDisplayTexts();
    try {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_displayNames[key];
    } catch (...) {
        return QString();
    }
}

QString TIDTransformer::GetSignalByDisplayName(const QString &displayText)
{
    EnsureDisplayTexts();
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto &row : m_displayNames) {
        if (row.second == displayText)
            return row.first;
    }
    return QStringLiteral("0");
}

QStringList TIDTransformer::GetGroups(enumDeviceType deviceType)
{
    int last;
    if (deviceType == enumDeviceType::Vireo3)
        last = GROUP_LAST_VIREO3;
    else if (isVireoDevice(deviceType))
        last = GROUP_LAST;
    else
        return QStringList();
    QStringList captions;
    for (int group = GROUP_FIRST; group <= last; ++group)
        captions.append(captionOfGroup(group));
    return captions;
}

QStringList TIDTransformer::GetGroupParameters(const QString &groupCaption, enumDeviceType deviceType)
{
    const std::vector<std::pair<int, QString>> *catalogue = nullptr;
    if (deviceType == enumDeviceType::Vireo3) {
        catalogue = &m_groups3;
    } else if (isVireoDevice(deviceType)) {
        catalogue = &m_groups4to6;
    } else {
        if (deviceType == enumDeviceType::None)
            platform::messageBox(nullptr, SLanguageManager::getText(140), SLanguageManager::getText(104),
                                 platform::MsgButtons::Ok, platform::MsgIcon::None);
        return QStringList();
    }

    // The catalogues do not change after construction, so they are read without the lock.
    // Captions are compared, not numbers: two groups whose captions are equal in the current
    // language are one group to the caller.
    std::map<int, QString> captions;
    for (int group = GROUP_FIRST; group <= GROUP_LAST; ++group)
        captions[group] = captionOfGroup(group);
    QStringList names;
    for (const auto &row : *catalogue) {
        if (captions[row.first] == groupCaption)
            names.append(row.second);
    }
    return names;
}

std::map<QString, int> TIDTransformer::GetOrderIDTable()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_orderIDs;
}
