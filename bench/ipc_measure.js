// The IPC benchmark's measurement, run in a page: 10,000 round trips of a
// small call, then the time to send 16 MiB and 128 MiB strings to the host. The
// caller passes small(), a small round trip, and large(text), a call that
// carries text to the host; the figures are in milliseconds.
async function measure(small, large) {
  // Pages time with a coarse clock (WebKit gives whole milliseconds), so
  // small calls are timed in batches: each sample is the time per call of a
  // batch of 100, and 100 such samples give the percentiles.
  const batch = 100;
  const samples = 100;
  for (let i = 0; i < batch; i++) {
    await small();
  }
  const times = [];
  for (let sample = 0; sample < samples; sample++) {
    const start = performance.now();
    for (let i = 0; i < batch; i++) {
      await small();
    }
    times.push((performance.now() - start) / batch);
  }
  times.sort((a, b) => a - b);
  const result = {
    p50: times[Math.floor(samples * 0.5)],
    p99: times[Math.floor(samples * 0.99)],
    resolution: 1 / batch
  };
  for (const mebibytes of [16, 128]) {
    const text = "x".repeat(mebibytes * 1024 * 1024 - 1) + "\u00e9";
    const runs = [];
    for (let i = 0; i < 3; i++) {
      const start = performance.now();
      await large(text);
      runs.push(performance.now() - start);
    }
    runs.sort((a, b) => a - b);
    result["large" + mebibytes] = runs[1];
  }
  return result;
}

// The time to get a reply of 128 MiB from the host: the median of 3 calls
// of ask(), whose result must be a string of that length; in milliseconds.
async function measureReply(ask) {
  const runs = [];
  for (let i = 0; i < 3; i++) {
    const start = performance.now();
    const text = await ask();
    runs.push(performance.now() - start);
    if (typeof text !== "string" || text.length !== 128 * 1024 * 1024) {
      throw new Error("the reply is not the 128 MiB text");
    }
  }
  runs.sort((a, b) => a - b);
  return { reply128: runs[1] };
}
