#pragma once
// What an operator watches from outside: the health record and the Prometheus metrics. Both are
// read from counters the binding and the streams keep; neither opens or probes the device.
#include <string>

#include "cardilo/server/http.h"

namespace cardilo::server {

void CardiloHealth(const ExchangePtr& exchange);  // GET /api/v1/cardilo/health
void Metrics(const ExchangePtr& exchange);        // GET /metrics

// The text of the metrics answer, in the Prometheus text format (version 0.0.4).
std::string MetricsText();

}  // namespace cardilo::server
