/*
 * Defines the lcApp logging category, named "vuk.app", for application messages.
 */
#include "app/logging.h"

Q_LOGGING_CATEGORY(lcApp, "vuk.app")
