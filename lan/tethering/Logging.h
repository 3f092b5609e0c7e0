#pragma once

#include <QLoggingCategory>

namespace tethering {
Q_DECLARE_LOGGING_CATEGORY(lcLan)
}
