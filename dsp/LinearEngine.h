#pragma once

#include "LinearRequest.h"
#include <atomic>
#include <functional>

namespace qiv
{
/** The natural- and linear-phase FIR engine. Kernels are designed off the audio thread
    and handed over lock-free; the audio thread only convolves. */
class LinearEngine
{
public:
    using RequestSource = std::function<LinearRequest()>;

    explicit LinearEngine (RequestSource source);
    ~LinearEngine();

    LinearEngine (const LinearEngine&) = delete;
    LinearEngine& operator= (const LinearEngine&) = delete;

    /** Stops any running worker, designs the first kernel when the request is active,
        then starts the worker. Called while no block runs. */
    void prepare (const LinearRequest& request);

    /** Stops and joins the worker; safe to call when none runs. */
    void stopWorker();

    std::atomic<int> reportedLatency { 0 };
    std::atomic<int> builtMode { 0 };
    std::atomic<bool> designing { false };

private:
    RequestSource requestSource;
};
} // namespace qiv
