/*
 * Registers the compiled images resource exactly once, however often initialize() is called.
 */
#include "Resources.h"

#include <QtGlobal>

#include <mutex>

static void registerImages()
{
    Q_INIT_RESOURCE(images);
}

void Resources::initialize()
{
    static std::once_flag once;
    std::call_once(once, registerImages);
}
