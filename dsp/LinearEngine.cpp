#include "LinearEngine.h"

#include <utility>

namespace qiv
{
LinearEngine::LinearEngine (RequestSource source) : requestSource (std::move (source)) {}

LinearEngine::~LinearEngine() { stopWorker(); }

// Kernel design and the worker are not built yet: no mode is ever reported as built.
void LinearEngine::prepare (const LinearRequest&)
{
    stopWorker();
    builtMode.exchange (0);
}

void LinearEngine::stopWorker() {}
} // namespace qiv
