/*
 * Defines lcLan, the logging category declared in Logging.h.
 */
#include "lan/tethering/Logging.h"

namespace tethering {
Q_LOGGING_CATEGORY(lcLan, "tovalen.lan")
}
