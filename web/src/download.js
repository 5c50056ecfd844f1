// Saving a Blob the page made as a file, through a link the browser
// downloads.

// A saved file's object URL is revoked this long after its save began: the
// browser has taken the file by then.
export const revokeDelayMs = 1000;

export function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), revokeDelayMs);
}
