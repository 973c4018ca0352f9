// Writing the edited scene back through the file's File System Access
// handle, as the window's save writes it back: only while the file holds
// the bytes read (looked at before and again just before the new bytes
// take its place: a writable's bytes reach the file only when it closes,
// as the native save's rename), and every way the browser can refuse is a
// message that says nothing was saved and why. The browser shows no mode
// bits, so a read-only file is known only by the write failing: the
// permission refused (queryPermission, requestPermission), or the writable
// refused, failing, or failing to close (NotAllowedError,
// NoModificationAllowedError, ...). The file is never left half written:
// the writable's bytes go to a copy of the browser's until it closes.
'use strict';

(() => {
  // What every refusal ends with: where the edits are and what can be done.
  const kKept = '; the edits stay here and in the browser\'s storage: Save again, or Download the scene';

  // What the browser's errors mean for an author.
  const kMeanings = {
    NotAllowedError: 'the browser was not allowed to write it',
    NoModificationAllowedError: 'it cannot be changed now (read-only, or held by another program)',
    InvalidModificationError: 'it cannot be changed now (read-only, or held by another program)',
    QuotaExceededError: 'there is no room left on the disk',
    NotFoundError: 'it is no longer there (moved or removed)',
    SecurityError: 'the browser asks for a click on Save before it lets the page write',
  };

  function failure(scene, step, error) {
    const name = (error && error.name) || 'Error';
    const detail = `${name}: ${(error && error.message) || String(error)}`;
    const meaning = kMeanings[name] ? `${kMeanings[name]} (${detail})` : detail;
    return `not saved: ${scene}: ${step}: ${meaning}; nothing was written${kKept}`;
  }

  const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

  // Whether the page may write through the handle; asks the author when the
  // browser wants to (requestPermission).
  async function mayWrite(handle) {
    if (typeof handle.queryPermission !== 'function') return true;
    if ((await handle.queryPermission({ mode: 'readwrite' })) === 'granted') return true;
    return typeof handle.requestPermission === 'function' &&
      (await handle.requestPermission({ mode: 'readwrite' })) === 'granted';
  }

  // Writes text (bytes) over the file of handle if it still holds read
  // (bytes): { ok: true, file } with the File as written (for its stamp),
  // or { ok: false, why } with the file untouched (and changed: true when
  // it no longer holds read).
  async function writeBack({ handle, scene, read, text }) {
    const refuse = (why) => ({ ok: false, why });
    try {
      if (!(await mayWrite(handle))) {
        return refuse(`not saved: ${scene}: the browser was not allowed to write it (the permission to write was refused)${kKept}`);
      }
    } catch (error) {
      return refuse(failure(scene, 'cannot ask for the permission to write it', error));
    }
    const changed = { ...refuse(`not saved: ${scene} has changed on disk since it was read; ` +
      'reload it (the edits here are then lost) or save them by hand'), changed: true };
    const stillAsRead = async () => sameBytes(new Uint8Array(await (await handle.getFile()).arrayBuffer()), read);
    try {
      if (!(await stillAsRead())) return changed;
    } catch (error) {
      return refuse(failure(scene, 'cannot read it again', error));
    }
    let writable;
    try {
      writable = await handle.createWritable();
    } catch (error) {
      return refuse(failure(scene, 'cannot open it for writing', error));
    }
    let step = 'cannot write it';
    try {
      await writable.write(text);
      step = 'cannot read it again';
      if (!(await stillAsRead())) {
        await writable.abort();
        return changed;
      }
      step = 'cannot put the new text in its place';
      await writable.close();
    } catch (error) {
      await writable.abort().catch(() => {});
      return refuse(failure(scene, step, error));
    }
    try {
      return { ok: true, file: await handle.getFile() };
    } catch {
      return { ok: true, file: null };
    }
  }

  // The refusal in its own place on the page (box: an element), where a
  // frame's messages do not write over it, with Save again and Download;
  // why null takes it away.
  function showRefusal(box, why, { saveAgain, download }) {
    box.replaceChildren();
    if (!why) return;
    const text = document.createElement('span');
    text.textContent = `${why} `;
    const again = document.createElement('button');
    again.id = 'save-again';
    again.textContent = 'Save again';
    again.onclick = saveAgain;
    const copy = document.createElement('button');
    copy.id = 'save-download';
    copy.textContent = 'Download';
    copy.onclick = download;
    box.append(text, again, copy);
  }

  window.SnowSaving = { writeBack, showRefusal };
})();
