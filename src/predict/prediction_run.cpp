// The prediction run: settings in, engine calls, result out.
