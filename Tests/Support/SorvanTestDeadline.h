#pragma once

// Running a step that may hang or crash the process in a child process with a deadline (header-only).
// A hang then fails the test instead of the suite, and a crash is seen as the signal that ended the
// child. The child is a fork of the test: it sees the test's objects and files as they are, runs the
// step on the thread that forked (the game thread), and hands back a text through a pipe.

#include "SorvanTestHostLauncher.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace SorvanTestDeadline
{
	struct FOutcome
	{
		/** The step returned within the deadline. */
		bool bFinished = false;
		/** The signal that ended the child (a crash), 0 when it ended by itself. */
		int Signal = 0;
		/** What the step returned. */
		std::string Text;

		/** "finished", "hung (killed after the deadline)" or "crashed (signal N)", for failure messages. */
		std::string Describe() const
		{
			if (Signal != 0 && !bFinished)
			{
				return Signal == SIGKILL ? "hung (killed after the deadline)" : "crashed (signal " + std::to_string(Signal) + ")";
			}
			return bFinished ? "finished" : "ended without an answer";
		}
	};

	/**
	 * Runs Step in a forked child and waits for it at most Limit (the limit only guards against a
	 * hang: a busy machine may take many seconds for what an idle one does at once). The child ends
	 * without running destructors or exit handlers of the test program.
	 */
	inline FOutcome Run(const std::function<std::string()>& Step, std::chrono::seconds Limit = std::chrono::seconds(120))
	{
		FOutcome Outcome;
		int Pipe[2];
		if (::pipe(Pipe) != 0)
		{
			return Outcome;
		}
		const pid_t Parent = ::getpid();
		const pid_t Child = ::fork();
		if (Child == 0)
		{
			SorvanTestHostLauncher::EndWithParent(Parent);
			::close(Pipe[0]);
			const std::string Text = Step();
			for (size_t Written = 0; Written < Text.size();)
			{
				const ssize_t Count = ::write(Pipe[1], Text.data() + Written, Text.size() - Written);
				if (Count <= 0)
				{
					break;
				}
				Written += size_t(Count);
			}
			::close(Pipe[1]);
			::_exit(0);
		}
		::close(Pipe[1]);
		if (Child < 0)
		{
			::close(Pipe[0]);
			return Outcome;
		}
		// The pipe is read on a thread of its own, so a child that writes much never blocks on it.
		std::string Text;
		std::thread Reader([&Text, Fd = Pipe[0]]() {
			char Buffer[4096];
			for (ssize_t Count; (Count = ::read(Fd, Buffer, sizeof(Buffer))) > 0;)
			{
				Text.append(Buffer, size_t(Count));
			}
		});
		const auto Deadline = std::chrono::steady_clock::now() + Limit;
		int Status = 0;
		pid_t Waited = 0;
		while ((Waited = ::waitpid(Child, &Status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < Deadline)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		if (Waited == 0)
		{
			::kill(Child, SIGKILL);
			::waitpid(Child, &Status, 0);
		}
		Reader.join();
		::close(Pipe[0]);
		Outcome.bFinished = Waited == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
		Outcome.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
		Outcome.Text = std::move(Text);
		return Outcome;
	}
}
