// A part of logger.csv being filled: rows are copied in as the converter
// makes them (its buffer is used again for the next piece), and the part is
// given away whenever it is full, or at the end.

export class PartFilling {
  // newPart() is the buffer to fill the next part in; give(bytes) takes a
  // finished part, a view of that buffer.
  constructor(newPart, give) {
    this.newPart = newPart;
    this.give = give;
    this.part = null;
    this.used = 0;
  }

  add(rows) {
    for (let from = 0; from < rows.length;) {
      this.part ??= this.newPart();
      const n = Math.min(rows.length - from, this.part.length - this.used);
      this.part.set(rows.subarray(from, from + n), this.used);
      this.used += n;
      from += n;
      if (this.used === this.part.length) this.flush();
    }
  }

  // Gives away what the part holds, if anything.
  flush() {
    if (this.used === 0) return;
    const bytes = this.part.subarray(0, this.used);
    this.part = null;
    this.used = 0;
    this.give(bytes);
  }
}

// Wakes a wait for something that happens elsewhere (the browser asked for
// a part, a message came). A wake with no one waiting is kept for the next
// wait, so that none is lost between looking and waiting; a waiter looks
// again after each wake.
export class Waker {
  #resolve = null;
  #woken = false;

  wake() {
    const resolve = this.#resolve;
    this.#resolve = null;
    if (resolve) resolve();
    else this.#woken = true;
  }

  woken() {
    if (this.#woken) {
      this.#woken = false;
      return Promise.resolve();
    }
    return new Promise((resolve) => { this.#resolve = resolve; });
  }
}
