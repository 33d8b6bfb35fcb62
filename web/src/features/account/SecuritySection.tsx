import { useState, type FormEvent, type ReactNode } from "react";
import { KeyRound, Monitor, MonitorSmartphone, Smartphone, TriangleAlert } from "lucide-react";
import type { LoginRecord } from "../../api/account-contracts";
import { changePassword, deleteAccount, logoutEverywhere } from "../../api/endpoints";
import { invoke } from "../../desktop/bridge";
import { notifyAuthChanged } from "../../query/session";
import { busyButton } from "../../components/keep-focus";
import { Modal } from "../../components/Modal";
import { useStillShown } from "../../components/still-shown";
import { runChange, sendChange, THROWN_REASON } from "../../query/change";
import { MESSAGES } from "../../api/client";
import { accountSecurityQuery } from "../../query/queries";
import { describeDevice, lastSeenText } from "./devices";
import { Card, fieldClass, primaryButtonClass, quietButtonClass, SectionFrame, Spinner } from "./ui";

export const SECURITY_MESSAGES = {
  mismatch: "Those passwords do not match.",
  passwordChanged: "Password changed successfully!",
  signOutFailed: "We could not sign your devices out. Try again.",
  typeDelete: "You must type DELETE to confirm.",
} as const;

export const DELETE_CONFIRMATION = "DELETE";

type Dialog = "password" | "sessions" | "delete" | null;

/** Whether "Delete forever" may be pressed. */
export function canDelete(confirmation: string, hasPassword: boolean, password: string): boolean {
  return confirmation === DELETE_CONFIRMATION && (!hasPassword || password !== "");
}

/** Runs a native command whose failure does not matter any more (the service has already acted). */
async function settleCommand(command: string): Promise<void> {
  await invoke(command).catch(() => {});
}

function DialogError({ message }: { message: string | null }) {
  if (!message) return null;
  return (
    <p role="alert" className="flex items-start gap-2 rounded-md bg-danger/10 px-3 py-2 text-sm text-danger">
      <TriangleAlert aria-hidden className="mt-0.5 size-4 shrink-0" />
      {message}
    </p>
  );
}

function ActionRow({ icon, title, text, onClick }: { icon: ReactNode; title: string; text: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex w-full items-center gap-4 rounded-lg p-3 text-left hover:bg-highlight"
    >
      <span className="grid size-10 shrink-0 place-items-center rounded-full bg-highlight">{icon}</span>
      <span>
        <span className="block font-semibold">{title}</span>
        <span className="block text-sm text-fg-muted">{text}</span>
      </span>
    </button>
  );
}

function DeviceLine({ record, current, nowMs }: { record: LoginRecord; current: boolean; nowMs: number }) {
  const device = describeDevice(record.userAgent);
  const Mark = device.mobile ? Smartphone : Monitor;
  const detail = current ? (record.ipAddress ?? "") : [record.ipAddress ?? "", lastSeenText(record.lastSeenAtMs, nowMs)].join(" • ");
  return (
    <li className="flex items-center gap-3 py-2" data-testid="device">
      <Mark aria-label={device.mobile ? "Phone" : "Computer"} className="size-5 shrink-0 text-fg-muted" />
      <div className="min-w-0">
        <p className="font-semibold">
          {device.os} • {device.browser}
        </p>
        <p className="truncate text-sm text-fg-muted">{detail}</p>
      </div>
    </li>
  );
}

export interface SecuritySectionProps {
  logins: readonly LoginRecord[];
  hasPassword: boolean;
}

export function SecuritySection({ logins, hasPassword }: SecuritySectionProps) {
  const [dialog, setDialog] = useState<Dialog>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // The section's own copy of the device list, replaced by each new list the query delivers.
  const [devices, setDevices] = useState<readonly LoginRecord[]>(logins);
  const [delivered, setDelivered] = useState(logins);
  if (delivered !== logins) {
    setDelivered(logins);
    setDevices(logins);
  }

  const open = (next: Dialog) => {
    setError(null);
    setDialog(next);
  };
  const close = () => {
    setDialog(null);
    setError(null);
  };

  return (
    <SectionFrame title="Security">
      <Card>
        <h3 className="mb-2 font-bold">Security &amp; Privacy</h3>
        <ActionRow icon={<KeyRound aria-hidden className="size-5" />} title="Change Password" text="Update your account password" onClick={() => open("password")} />
        <ActionRow
          icon={<MonitorSmartphone aria-hidden className="size-5" />}
          title="Active Sessions"
          text="Manage devices logged in"
          onClick={() => open("sessions")}
        />
      </Card>
      <Card className="border-danger/40">
        <h3 className="font-bold text-danger">Danger Zone</h3>
        <p className="mb-3 mt-1 text-sm text-fg-muted">Once you delete your account, there is no going back. Please be certain.</p>
        <button type="button" className="rounded-full bg-red-600 px-5 py-2 text-sm font-bold text-white hover:bg-red-500" onClick={() => open("delete")}>
          Delete Account
        </button>
      </Card>

      {dialog === "password" && <PasswordDialog error={error} setError={setError} busy={busy} setBusy={setBusy} onClose={close} />}
      {dialog === "sessions" && (
        <DevicesDialog
          devices={devices}
          error={error}
          busy={busy}
          onClose={close}
          setError={setError}
          onSignOutEverywhere={async () => {
            setBusy(true);
            setError(null);
            const result = await logoutEverywhere();
            if (!result.ok) {
              setBusy(false);
              return false;
            }
            await settleCommand("auth_logout_all");
            setBusy(false);
            setDevices([]);
            // The session driver reads the signed-out status and goes to "/login".
            notifyAuthChanged();
            return true;
          }}
        />
      )}
      {dialog === "delete" && (
        <DeleteDialog hasPassword={hasPassword} error={error} setError={setError} busy={busy} setBusy={setBusy} onClose={close} />
      )}
    </SectionFrame>
  );
}

/** A new password changes what the security answer shows (its login records among them). */
const passwordChange = sendChange(changePassword, () => [accountSecurityQuery().queryKey]);

/**
 * What a dialog shares with the others: the error, the busy flag and the close. An answer that
 * comes after its dialog was closed neither closes nor fills in the dialog opened since.
 */
interface DialogProps {
  error: string | null;
  setError: (message: string | null) => void;
  busy: boolean;
  setBusy: (busy: boolean) => void;
  onClose: () => void;
}

function PasswordDialog({ error, setError, busy, setBusy, onClose }: DialogProps) {
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirm, setConfirm] = useState("");
  const stillShown = useStillShown();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    if (next !== confirm) {
      setError(SECURITY_MESSAGES.mismatch);
      setBusy(false);
      return;
    }
    setError(null);
    const result = await runChange(passwordChange, { currentPassword: current, newPassword: next, confirmPassword: confirm });
    setBusy(false);
    if (!result.ok) {
      if (stillShown.current) setError(result.reason === THROWN_REASON ? MESSAGES.unreachable : result.reason);
      return;
    }
    if (stillShown.current) onClose();
    window.alert(SECURITY_MESSAGES.passwordChanged);
  };

  return (
    <Modal isOpen onClose={onClose} title="Change Password">
      <form className="flex flex-col gap-4" onSubmit={(event) => void submit(event)}>
        <DialogError message={error} />
        <label className="flex flex-col gap-1.5 text-sm font-semibold">
          Current Password
          <input className={fieldClass} type="password" required autoComplete="current-password" value={current} onChange={(e) => setCurrent(e.currentTarget.value)} />
        </label>
        <label className="flex flex-col gap-1.5 text-sm font-semibold">
          New Password
          <input className={fieldClass} type="password" required minLength={8} autoComplete="new-password" value={next} onChange={(e) => setNext(e.currentTarget.value)} />
        </label>
        <label className="flex flex-col gap-1.5 text-sm font-semibold">
          Confirm New Password
          <input className={fieldClass} type="password" required minLength={8} autoComplete="new-password" value={confirm} onChange={(e) => setConfirm(e.currentTarget.value)} />
        </label>
        <button type="submit" className={primaryButtonClass} {...busyButton(busy)}>
          {busy && <Spinner />}
          Update Password
        </button>
      </form>
    </Modal>
  );
}

function DevicesDialog({
  devices,
  error,
  setError,
  busy,
  onClose,
  onSignOutEverywhere,
}: {
  devices: readonly LoginRecord[];
  error: string | null;
  setError: (message: string | null) => void;
  busy: boolean;
  onClose: () => void;
  /** Answers whether the service signed every device out. */
  onSignOutEverywhere: () => Promise<boolean>;
}) {
  const [nowMs] = useState(() => Date.now());
  const stillShown = useStillShown();
  const signOutEverywhere = async () => {
    if (!(await onSignOutEverywhere()) && stillShown.current) setError(SECURITY_MESSAGES.signOutFailed);
  };
  const [first, ...others] = devices;
  return (
    <Modal isOpen onClose={onClose} title="Logged-in Devices" className="max-w-[32rem]">
      <div className="flex flex-col gap-4 text-sm">
        <p className="text-fg-muted">
          Recent sign-ins to your account. If you see anything you don&apos;t recognise, sign out everywhere — this ends every session,
          including this one.
        </p>
        {first === undefined ? (
          <p>No active sessions found.</p>
        ) : (
          <>
            <div>
              <h3 className="text-xs font-bold uppercase tracking-wide text-fg-muted">Current Device</h3>
              <ul>
                <DeviceLine record={first} current nowMs={nowMs} />
              </ul>
            </div>
            {others.length > 0 && (
              <div>
                <h3 className="text-xs font-bold uppercase tracking-wide text-fg-muted">Other Devices</h3>
                <ul>
                  {others.map((record) => (
                    <DeviceLine key={record.id} record={record} current={false} nowMs={nowMs} />
                  ))}
                </ul>
              </div>
            )}
          </>
        )}
        <DialogError message={error} />
        <div className="rounded-lg border border-danger/40 p-4">
          <h3 className="font-bold">Sign out everywhere</h3>
          <p className="mb-3 mt-1 text-fg-muted">
            This ends every active session on every device, including this one. You&apos;ll need to log back in.
          </p>
          <button
            type="button"
            className="inline-flex items-center gap-2 rounded-full bg-red-600 px-5 py-2 font-bold text-white hover:bg-red-500 aria-disabled:opacity-50"
            {...busyButton(busy, () => void signOutEverywhere())}
          >
            {busy && <Spinner />}
            Sign Out Everywhere
          </button>
        </div>
      </div>
    </Modal>
  );
}

function DeleteDialog({ hasPassword, error, setError, busy, setBusy, onClose }: DialogProps & { hasPassword: boolean }) {
  const [password, setPassword] = useState("");
  const [shown, setShown] = useState(false);
  const [confirmation, setConfirmation] = useState("");
  const stillShown = useStillShown();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    if (confirmation !== DELETE_CONFIRMATION) {
      setError(SECURITY_MESSAGES.typeDelete);
      setBusy(false);
      return;
    }
    setError(null);
    const result = await deleteAccount({
      confirmText: DELETE_CONFIRMATION,
      ...(hasPassword && password !== "" ? { currentPassword: password } : {}),
    });
    if (!result.ok) {
      setBusy(false);
      if (stillShown.current) setError(result.failure.message);
      return;
    }
    await settleCommand("auth_forget");
    setBusy(false);
    // The session is gone: the session driver reads the signed-out status and goes to "/login".
    notifyAuthChanged();
  };

  return (
    <Modal isOpen onClose={onClose} title="Delete your account?">
      <form className="flex flex-col gap-4 text-sm" onSubmit={(event) => void submit(event)}>
        <p>This is permanent. It can&apos;t be undone.</p>
        <ul className="list-disc pl-5 text-fg-muted">
          <li>Playlists and liked songs</li>
          <li>Listening history and stats</li>
          <li>Profile, followers and settings</li>
        </ul>
        {hasPassword && (
          <label className="flex flex-col gap-1.5 font-semibold">
            Current password
            <span className="flex gap-2">
              <input
                className={fieldClass}
                type={shown ? "text" : "password"}
                required
                autoFocus
                autoComplete="current-password"
                value={password}
                onChange={(e) => setPassword(e.currentTarget.value)}
              />
              <button type="button" className={quietButtonClass} onClick={() => setShown((s) => !s)}>
                {shown ? "Hide password" : "Show password"}
              </button>
            </span>
          </label>
        )}
        <label className="flex flex-col gap-1.5 font-semibold">
          Type DELETE to confirm
          <input
            className={fieldClass}
            placeholder="DELETE"
            autoCapitalize="characters"
            autoCorrect="off"
            spellCheck={false}
            autoFocus={!hasPassword}
            value={confirmation}
            onChange={(e) => setConfirmation(e.currentTarget.value)}
          />
        </label>
        <DialogError message={error} />
        <div className="flex justify-end gap-2">
          <button type="button" className={quietButtonClass} onClick={onClose}>
            Keep my account
          </button>
          <button
            type="submit"
            aria-label="Delete forever"
            className="inline-flex min-w-32 items-center justify-center rounded-full bg-red-600 px-5 py-2 font-bold text-white hover:bg-red-500 disabled:cursor-not-allowed disabled:opacity-50 aria-disabled:cursor-not-allowed aria-disabled:opacity-50"
            disabled={!canDelete(confirmation, hasPassword, password)}
            {...busyButton(busy)}
          >
            {busy ? <Spinner /> : "Delete forever"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
