// Which points a shown range holds, decided on integers. The chart's range is
// two doubles in seconds; a point is shown when its x = t / 100 lies within
// them. Since division by 100 is rounded correctly, it never reverses the
// order of two integers, so the points shown are those whose t lies between
// two integers found here: exactly the points the chart draws, with no
// tolerance, whatever the size of the times.

// The smallest integer h with h / 100 >= seconds.
export function firstHundredthFrom(seconds) {
  let h = Math.ceil(seconds * 100);
  while ((h - 1) / 100 >= seconds) h--;
  while (h / 100 < seconds) h++;
  return h;
}

// The largest integer h with h / 100 <= seconds.
export function lastHundredthTo(seconds) {
  let h = Math.floor(seconds * 100);
  while ((h + 1) / 100 <= seconds) h++;
  while (h / 100 > seconds) h--;
  return h;
}

// The first index of the ascending `t` whose value is at least `value`.
export function lowerBound(t, value, count = t.length) {
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (t[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
}

// The points of `plot` shown between `min` and `max` seconds: indices `from`
// to `to`, both in; `to` < `from` when none is. `low` and `high` are the
// range in hundredths, the same decision in integers.
export function shownRange(plot, min, max) {
  const low = firstHundredthFrom(min);
  const high = lastHundredthTo(max);
  const from = lowerBound(plot.t, low, plot.count);
  const to = lowerBound(plot.t, high + 1, plot.count) - 1;
  return {from, to, low, high};
}
