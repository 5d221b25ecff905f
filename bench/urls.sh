#!/bin/sh
# The batch benchmarks' texts: COUNT URLs of a product list, one a line.
# Usage: bench/urls.sh COUNT
awk -v n="${1:?count}" 'BEGIN { for (i = 1; i <= n; i++)
    printf "https://example.org/products/%06d?utm_source=print&lot=%d\n", i, i % 97 }'
