#pragma once

#include "options/KnownComputers.h"

class LanLayer;

// The LAN layer's pins as the Options window lists them.
class LanKnownComputers : public KnownComputers
{
public:
    explicit LanKnownComputers(LanLayer &lan)
        : m_lan(lan)
    { }

    QList<KnownComputer> knownComputers() const override;
    bool knownComputersUnreadable() const override;
    Status forgetComputer(const QString &id) override;
    Status forgetAllComputers() override;

    // The status bar's line when a new computer was refused for want of room (or of a readable list).
    static QString refusalNotice(bool unreadable);

private:
    LanLayer &m_lan;
};
