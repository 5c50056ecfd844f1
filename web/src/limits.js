// Limits and excursions, as logger software counts them: each sample stands
// for one sample interval, so the time below, within or above the limits is
// the number of samples there times the interval, and an excursion (a run of
// samples beyond a limit) lasts its samples times the interval. A value equal
// to a limit is within. Mean kinetic temperature follows the Haynes formula,
// in kelvin.

export const gasConstant = 8.314462618;  // J/(mol·K)

// Mean kinetic temperature, in kelvin, of temperatures in kelvin, with the
// activation energy in kJ/mol: ΔH/R / -ln(mean of exp(-ΔH/(R·T))). null for
// none.
export function meanKineticKelvin(kelvins, activationEnergy) {
  if (kelvins.length === 0) return null;
  const ratio = (activationEnergy * 1000) / gasConstant;
  let sum = 0;
  for (const t of kelvins) sum += Math.exp(-ratio / t);
  return ratio / -Math.log(sum / kelvins.length);
}

// Of the points `from` to `to` of a plot whose y are converted values, with
// the limits of `setting`: the seconds below, within and above (each sample
// its recording's sample interval), the excursions as runs of points (a gap
// between recordings ends one), and the mean kinetic temperature in the
// setting's unit when that is a temperature (else null).
export function rangeLimits(plot, from, to, setting, kelvinOf) {
  const seconds = {below: 0, within: 0, above: 0};
  const runs = [];
  let run = null;
  const kelvins = [];
  const end = () => {
    if (run) runs.push(run);
    run = null;
  };
  for (let i = Math.max(from, 0); i <= to && i < plot.count; i++) {
    const owner = plot.owner[i];
    if (owner < 0) {
      end();
      continue;
    }
    const v = plot.y[i];
    const interval = Math.abs(plot.parts[owner].times.interval);
    const kind = setting.low !== null && v < setting.low ? "below" :
      setting.high !== null && v > setting.high ? "above" : null;
    seconds[kind ?? "within"] += interval;
    if (run && run.kind !== kind) end();
    if (kind) {
      if (!run) run = {kind, first: i, last: i, extreme: v, seconds: 0};
      run.last = i;
      run.seconds += interval;
      run.extreme = kind === "below" ? Math.min(run.extreme, v) : Math.max(run.extreme, v);
    }
    const k = kelvinOf(v);
    if (k !== null) kelvins.push(k);
  }
  end();
  const mkt = kelvins.length ? meanKineticKelvin(kelvins, setting.activationEnergy) : null;
  return {seconds, runs, mktKelvin: mkt};
}
